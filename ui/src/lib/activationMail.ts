import { logger } from './logger';
import type { Profile } from './profile';
import { localActivationParams, registrationStamp } from './profile';
import type { Invoke } from '../services/commands';
import type { AuthUser, CloudStore, MailService } from '../services/types';

// The local activation e-mail: sent once per profile; a failed send is only
// logged and leaves `email_enviado` false.
export async function sendLocalActivationEmail(
  profile: Profile,
  deps: { mail: MailService; invoke: Invoke; now?: Date },
): Promise<void> {
  if (profile.emailEnviado) return;
  try {
    deps.mail.init();
    await deps.mail.send(localActivationParams(profile, deps.now));
  } catch (e) {
    logger.warn('Activation email send failed', e);
    return;
  }
  await deps.invoke('marcar_email_enviado').catch(() => undefined);
}

// The cloud account's activation e-mail, attempted at most once per account:
// the flag is set before sending and stays set when the send fails.
export async function sendCloudActivationEmail(
  user: AuthUser,
  deps: { store: CloudStore; mail: MailService; now?: Date },
): Promise<void> {
  try {
    const path = `users/${user.uid}`;
    const doc = await deps.store.getDocument(path);
    if (doc?.activationEmailSent === true) {
      logger.warn('Activation email already sent — skipping');
      return;
    }
    await deps.store.updateDocument(path, {
      activationEmailSent: true,
      activationEmailSentAt: deps.store.serverTimestamp(),
    });
    deps.mail.init();
    await deps.mail.send({
      user_email: user.email ?? '',
      user_nome: user.displayName || user.email || '',
      data_cadastro: registrationStamp(deps.now),
    });
  } catch (e) {
    logger.warn('Activation email send failed', e);
  }
}
