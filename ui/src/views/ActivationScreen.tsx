import { useRef, useState } from 'react';
import type { ChangeEvent, FormEvent, ReactNode } from 'react';
import { Camera, LoaderCircle, ShieldCheck, User } from 'lucide-react';
import { ErrorBox } from '../components/ErrorBox';
import { ActivationFrame } from '../components/Brand';
import { DATE_PLACEHOLDER, dateText, dateValue, isDateValue } from '../lib/dateInput';
import { sendLocalActivationEmail } from '../lib/activationMail';
import { errorText } from '../lib/errorText';
import type { ActivationErrors, ActivationForm, Profile } from '../lib/profile';
import { ageFrom, maskCelular, toProfile, validateActivation } from '../lib/profile';
import { invoke, services } from '../services';

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

// A profile field: its label, the control, and the check's text under it.
function ProfileField({ label, error, children }: { label: string; error?: string; children: ReactNode }) {
  return (
    <label className="field">
      <span>{label}</span>
      {children}
      {error && <span className="field-error">{error}</span>}
    </label>
  );
}


export function ActivationScreen({ onActivated }: { onActivated: (p: Profile) => void }) {
  const [form, setForm] = useState<ActivationForm>({ nome: '', nascimento: '', celular: '', email: '' });
  const [foto, setFoto] = useState<string | null>(null);
  const [errors, setErrors] = useState<ActivationErrors>({});
  const [general, setGeneral] = useState<string | null>(null);
  const [working, setWorking] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);

  const change = (field: keyof ActivationForm) => (e: ChangeEvent<HTMLInputElement>) => {
    const text = e.target.value;
    const value = field === 'celular' ? maskCelular(text) : field === 'nascimento' ? dateValue(text) : text;
    setForm((f) => ({ ...f, [field]: value }));
    setErrors((errs) => {
      if (!errs[field]) return errs;
      const next = { ...errs };
      delete next[field];
      return next;
    });
  };

  const choosePhoto = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    if (!file) return;
    try {
      setFoto(await readAsDataUrl(file));
    } catch {
      // An unreadable picture leaves the photo as it was.
    }
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (working) return;
    const found = validateActivation(form);
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    setGeneral(null);
    setWorking(true);
    let profile: Profile;
    try {
      const record = await invoke('create_usuario', {
        input: {
          nome: form.nome.trim(),
          nascimento: form.nascimento,
          celular: form.celular,
          email: form.email.trim(),
          foto,
        },
      });
      profile = toProfile(record);
    } catch (err) {
      setGeneral(errorText(err));
      setWorking(false);
      return;
    }
    await sendLocalActivationEmail(profile, { mail: services().mail, invoke });
    onActivated(profile);
  };

  const age = isDateValue(form.nascimento) ? ageFrom(form.nascimento) : null;

  return (
    <ActivationFrame
      label="Ativar conta"
      title="Ative sua conta"
      text="Complete seu perfil para começar a usar o Morva."
      badgeTitle="Ativação segura"
      badge={
        <>
          <ShieldCheck size={14} /> Ativação segura
        </>
      }
    >
      <form onSubmit={submit} noValidate>
        <div className="photo-picker">
          <button
            type="button"
            className="photo-button"
            title="Escolher foto de perfil"
            onClick={() => fileInput.current?.click()}
          >
            {foto ? <img src={foto} alt="Foto de perfil" /> : <User size={34} />}
            <span className="photo-hover">
              <Camera size={16} />
            </span>
          </button>
          <span className="photo-caption">Foto opcional</span>
          <input
            ref={fileInput}
            type="file"
            accept="image/*"
            hidden
            data-testid="photo-input"
            onChange={choosePhoto}
          />
        </div>
        <ProfileField label="Nome completo" error={errors.nome}>
          <input
            name="nome"
            type="text"
            placeholder="Seu nome completo"
            value={form.nome}
            onChange={change('nome')}
          />
        </ProfileField>
        <ProfileField label="Data de nascimento" error={errors.nascimento}>
          <span className="field-row">
            <input
              name="nascimento"
              type="text"
              inputMode="numeric"
              autoComplete="off"
              placeholder={DATE_PLACEHOLDER}
              maxLength={10}
              value={dateText(form.nascimento)}
              onChange={change('nascimento')}
            />
            {age !== null && <span className="field-age">{age} anos</span>}
          </span>
        </ProfileField>
        <ProfileField label="Celular" error={errors.celular}>
          <input
            name="celular"
            type="tel"
            placeholder="(00) 00000-0000"
            maxLength={15}
            value={form.celular}
            onChange={change('celular')}
          />
        </ProfileField>
        <ProfileField label="E-mail" error={errors.email}>
          <input
            name="email"
            type="email"
            placeholder="voce@exemplo.com"
            value={form.email}
            onChange={change('email')}
          />
        </ProfileField>
        <ErrorBox text={general} />
        <button type="submit" className="primary-button" disabled={working}>
          {working ? (
            <>
              <LoaderCircle size={16} className="spin" /> Ativando conta...
            </>
          ) : (
            'Ativar conta'
          )}
        </button>
      </form>
    </ActivationFrame>
  );
}
