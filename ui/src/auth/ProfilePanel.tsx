import { useCallback, useEffect, useRef, useState } from 'react';
import type { ReactNode } from 'react';
import { CheckCircle2, LoaderCircle, Pencil, TriangleAlert, X } from 'lucide-react';
import { useEscape } from '../components/Modal';
import { logger } from '../lib/logger';
import { readThemePreference } from '../lib/theme';
import { NO_CLOUD_NOTE_ID, NoCloudNote, SyncIntro, SyncStatusRow } from '../components/SyncStatus';
import { cloudCopy } from '../services/cloudCopy';
import { useSyncState } from '../services/sync/useSyncState';
import { services } from '../services';
import type { AuthUser } from '../services/types';
import type { Notice } from './accountActions';
import {
  deleteEverything,
  deleteSignIn,
  errorMessage,
  loadPanelProfile,
  previewTheme,
  saveProfile,
  storeProfile,
  storeRevoked,
} from './accountActions';
import { DocumentDialog } from './DocumentDialog';
import type { PersonalProfile, PresenceStatus, ProfileLanguage, SessionEntry, ThemeChoice } from './personalProfile';
import {
  activityTime,
  addActivity,
  BIO_MAX,
  DISPLAY_NAME_MAX,
  emailConfirms,
  passwordStrength,
} from './personalProfile';
import './profile.css';

type Page = 'perfil' | 'seguranca' | 'preferencias' | 'sincronizacao' | 'atividade';
const PAGES: { id: Page; label: string }[] = [
  { id: 'perfil', label: 'Perfil' },
  { id: 'seguranca', label: 'Seguranca' },
  { id: 'preferencias', label: 'Preferencias' },
  { id: 'sincronizacao', label: 'Sincronizacao' },
  { id: 'atividade', label: 'Atividade' },
];

const STATUS: { id: PresenceStatus; label: string; color: string }[] = [
  { id: 'online', label: 'Online', color: '#7FFF6A' },
  { id: 'away', label: 'Ausente', color: '#ffb547' },
  { id: 'invisible', label: 'Invisivel', color: '#64748b' },
];

const LANGUAGES: { id: ProfileLanguage; label: string }[] = [
  { id: 'pt-BR', label: 'Portugues (Brasil)' },
  { id: 'en-US', label: 'English (US)' },
  { id: 'es-ES', label: 'Espanol' },
];

const NOTIFICATION_LABELS: Record<string, string> = {
  product: 'Produto e novidades',
  security: 'Seguranca',
  billing: 'Financeiro',
  activity: 'Atividade da conta',
};

const SHORTCUTS = [
  ['Buscar transacoes', 'Ctrl K'],
  ['Nova transacao', 'Ctrl N'],
  ['Alternar sidebar', 'Ctrl B'],
];

const NOTICE_MS = 4000;

const profileDirty = (a: PersonalProfile, b: PersonalProfile) =>
  a.displayName !== b.displayName ||
  a.username !== b.username ||
  a.bio !== b.bio ||
  a.status !== b.status ||
  a.language !== b.language ||
  a.timezone !== b.timezone;

const prefsDirty = (a: PersonalProfile, b: PersonalProfile) =>
  a.theme !== b.theme ||
  a.language !== b.language ||
  a.twoFactorEnabled !== b.twoFactorEnabled ||
  JSON.stringify(a.notifications) !== JSON.stringify(b.notifications);

function Switch({
  checked,
  onChange,
  label,
  disabled,
  describedBy,
}: {
  checked: boolean;
  onChange: (v: boolean) => void;
  label: string;
  disabled?: boolean;
  describedBy?: string;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      aria-describedby={describedBy}
      className={checked ? 'switch on' : 'switch'}
      disabled={disabled}
      onClick={() => onChange(!checked)}
    >
      <span />
    </button>
  );
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="field">
      <span>{label}</span>
      {children}
    </label>
  );
}

function createdText(iso: string): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '';
  return d.toLocaleDateString('pt-BR', { day: '2-digit', month: 'long', year: 'numeric' });
}

// A small confirmation that asks for the profile's e-mail before going on.
function EmailConfirm({
  title,
  text,
  email,
  onConfirm,
  onClose,
}: {
  title: string;
  text: string;
  email: string;
  onConfirm: () => void;
  onClose: () => void;
}) {
  const [typed, setTyped] = useState('');
  useEscape(onClose);
  return (
    <div className="modal-backdrop profile-top" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="modal" role="dialog" aria-modal="true" aria-label={title}>
        <header className="modal-head">
          <h2>{title}</h2>
        </header>
        <p className="confirm-text">{text}</p>
        <code className="confirm-email">{email}</code>
        <input
          className="confirm-input"
          placeholder="Digite o e-mail"
          value={typed}
          onChange={(e) => setTyped(e.target.value)}
          autoFocus
        />
        <footer className="modal-actions">
          <button type="button" className="ghost-button" onClick={onClose}>
            Cancelar
          </button>
          <button type="button" className="danger-button" disabled={!emailConfirms(typed, email)} onClick={onConfirm}>
            Confirmar
          </button>
        </footer>
      </div>
    </div>
  );
}

function DeleteEverythingDialog({
  google,
  onConfirm,
  onClose,
}: {
  google: boolean;
  onConfirm: (password: string) => Promise<void>;
  onClose: () => void;
}) {
  const [password, setPassword] = useState('');
  const [working, setWorking] = useState(false);
  const [error, setError] = useState('');
  const close = () => {
    if (!working) onClose();
  };
  useEscape(close);
  const go = async () => {
    setWorking(true);
    setError('');
    try {
      await onConfirm(password);
    } catch (e) {
      logger.error('deleteAccount failed', e);
      setError(errorMessage(e));
      setWorking(false);
    }
  };
  return (
    <div className="modal-backdrop profile-top delete-all" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div className="modal" role="dialog" aria-modal="true" aria-label="Excluir minha conta">
        <header className="modal-head">
          <h2>Excluir minha conta</h2>
        </header>
        <p className="confirm-text">
          Esta ação é permanente e irreversível. Todos os seus dados locais e na nuvem serão apagados.
        </p>
        {google ? (
          <p className="confirm-text">Você será redirecionado para confirmar com o Google antes da exclusão.</p>
        ) : (
          <label className="field">
            <span>Confirme sua senha para continuar</span>
            <input
              type="password"
              required
              placeholder="Sua senha"
              value={password}
              autoFocus
              onChange={(e) => setPassword(e.target.value)}
            />
          </label>
        )}
        <p className="signin-error" role="alert">
          {error}
        </p>
        <footer className="modal-actions">
          <button type="button" className="ghost-button" disabled={working} onClick={close}>
            Cancelar
          </button>
          <button
            type="button"
            className="danger-button"
            disabled={working || (!google && password.trim() === '')}
            onClick={() => void go()}
          >
            {working ? (
              <>
                <LoaderCircle size={14} className="spin" /> Excluindo...
              </>
            ) : (
              'Excluir permanentemente'
            )}
          </button>
        </footer>
      </div>
    </div>
  );
}

function SyncPage({ notify }: { notify: (n: Notice) => void }) {
  const copy = cloudCopy();
  const available = typeof copy.setSyncEnabled === 'function';
  const engine = useSyncState();
  // The position being saved; afterwards the engine's own, which a failed
  // change has put back.
  const [pending, setPending] = useState<boolean | null>(null);
  const on = pending ?? engine.syncEnabled;
  const saving = pending !== null;
  // A copy without an engine (tests) says nothing about a cloud.
  const noCloud = available && !engine.cloud;
  const toggle = async (next: boolean) => {
    if (!copy.setSyncEnabled) return;
    setPending(next);
    try {
      notify({ kind: 'success', text: await copy.setSyncEnabled(next) });
    } catch (e) {
      const message = errorMessage(e);
      notify({ kind: 'error', text: `Erro: ${message || 'Erro desconhecido'}` });
      logger.error('Sync toggle failed', e);
    } finally {
      setPending(null);
    }
  };
  return (
    <div className="profile-page">
      <header className="sync-head">
        <h3>Sincronizacao Quendal Cloud</h3>
        <SyncIntro cloud={!noCloud} />
      </header>
      <section className="profile-section">
        <div className="section-row">
          <div>
            <h4>Sincronizar dados entre dispositivos</h4>
            {noCloud ? (
              <NoCloudNote />
            ) : (
              <p className="dim">Dados no Firestore permanecem ao desativar; o app apenas para de enviar novas alteracoes.</p>
            )}
          </div>
          <span className="switch-wrap">
            {saving && <LoaderCircle size={14} className="spin" />}
            <Switch
              checked={on && !noCloud}
              label="Sincronizar dados entre dispositivos"
              disabled={saving || !available || noCloud}
              describedBy={noCloud ? NO_CLOUD_NOTE_ID : undefined}
              onChange={(v) => void toggle(v)}
            />
          </span>
        </div>
        {on && !noCloud && <SyncStatusRow />}
        {!available && <p className="unavailable-note">Sincronizacao indisponivel nesta versao.</p>}
      </section>
      {!noCloud && (
        <div className="tiles">
          <div className="tile">Sync entre dispositivos</div>
          <div className="tile">Backup na nuvem</div>
          <div className="tile">Historico recuperavel</div>
        </div>
      )}
    </div>
  );
}

export function ProfilePanel({
  user,
  fallbackEmail,
  onClose,
}: {
  user: AuthUser;
  fallbackEmail?: string | null;
  onClose: () => void;
}) {
  const [saved, setSaved] = useState<PersonalProfile | null>(null);
  const [working, setWorking] = useState<PersonalProfile | null>(null);
  const [revoked, setRevoked] = useState<string[]>([]);
  const [page, setPage] = useState<Page>('perfil');
  const [editing, setEditing] = useState(false);
  // The name field takes the focus only when the user opened it by its own
  // button; a click into another field that starts editing keeps its focus.
  const [nameFirst, setNameFirst] = useState(false);
  const [saving, setSaving] = useState(false);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState<{ kind: 'account' } | { kind: 'session'; session: SessionEntry } | null>(null);
  const [deleting, setDeleting] = useState(false);
  const [reading, setReading] = useState(false);
  const [photoFailed, setPhotoFailed] = useState(false);
  const noticeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const savedTheme = useRef<ThemeChoice>(readThemePreference());

  const email = user.email || fallbackEmail || null;
  const google = !user.providerId || user.providerId === 'google.com';

  const notify = useCallback((n: Notice) => {
    if (noticeTimer.current) clearTimeout(noticeTimer.current);
    setNotice(n);
    noticeTimer.current = setTimeout(() => setNotice(null), NOTICE_MS);
  }, []);
  useEffect(() => () => void (noticeTimer.current && clearTimeout(noticeTimer.current)), []);

  useEffect(() => {
    let live = true;
    const frame = requestAnimationFrame(() => {
      void loadPanelProfile(
        {
          uid: user.uid,
          email,
          displayName: user.displayName,
          photoURL: user.photoURL,
          emailVerified: user.emailVerified,
          createdAt: user.createdAt,
        },
        services().store,
      ).then(({ profile, revoked: ids }) => {
        if (!live) return;
        setSaved(profile);
        setWorking(profile);
        setRevoked(ids);
        savedTheme.current = profile.theme;
        previewTheme(profile.theme);
      });
    });
    return () => {
      live = false;
      cancelAnimationFrame(frame);
    };
  }, [user, email]);

  const close = useCallback(() => {
    previewTheme(savedTheme.current);
    onClose();
  }, [onClose]);
  useEscape(() => {
    if (!confirm && !deleting && !reading) close();
  });

  if (!saved || !working) {
    return (
      <div className="modal-backdrop profile-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
        <aside className="profile-panel" role="dialog" aria-modal="true" aria-label="Perfil de usuario">
          <div className="profile-skeleton" data-testid="profile-skeleton">
            <span />
            <span />
            <span />
          </div>
        </aside>
      </div>
    );
  }

  const edit = (change: Partial<PersonalProfile>) => setWorking((w) => (w ? { ...w, ...change } : w));
  const dirtyProfile = profileDirty(working, saved);
  const dirtyPrefs = prefsDirty(working, saved);
  const letter = (working.displayName || email || '?').charAt(0).toUpperCase();
  const strength = passwordStrength(password);
  const status = STATUS.find((s) => s.id === working.status) ?? STATUS[0];

  const save = async () => {
    setSaving(true);
    const { profile, notice: n } = await saveProfile(working, services().store);
    savedTheme.current = profile.theme;
    setSaved(profile);
    setWorking(profile);
    setEditing(false);
    setSaving(false);
    notify(n);
  };

  const cancel = () => {
    setWorking(saved);
    setEditing(false);
    previewTheme(saved.theme);
  };

  const changePassword = async () => {
    try {
      await services().auth.changePassword(password);
      notify({ kind: 'success', text: 'Senha alterada com sucesso.' });
    } catch {
      notify({ kind: 'error', text: 'Troca de senha depende do Firebase Auth e pode exigir login recente.' });
    }
  };

  const revoke = (session: SessionEntry) => {
    const ids = revoked.includes(session.id) ? revoked : [...revoked, session.id];
    storeRevoked(saved.id, ids);
    setRevoked(ids);
    const now = new Date();
    const next = addActivity(saved, {
      id: `security-${now.getTime()}`,
      type: 'security',
      title: 'Sessao local revogada',
      detail: 'Sessao removida deste painel',
      time: activityTime(now),
    });
    storeProfile(next);
    setSaved(next);
    setWorking((w) => (w ? { ...w, activityLog: next.activityLog } : w));
    notify({ kind: 'success', text: 'Sessao revogada localmente.' });
  };

  const sessions = saved.activeSessions.filter((s) => !revoked.includes(s.id));
  const languageSelect = (
    <select value={working.language} onChange={(e) => edit({ language: e.target.value as ProfileLanguage })}>
      {LANGUAGES.map((l) => (
        <option key={l.id} value={l.id}>
          {l.label}
        </option>
      ))}
    </select>
  );

  return (
    <div className="modal-backdrop profile-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <aside className="profile-panel" role="dialog" aria-modal="true" aria-label="Perfil de usuario" data-testid="profile-panel">
        <header className="profile-head">
          <div>
            <div className="kicker">Quendal Soft</div>
            <h2>Perfil de usuario</h2>
          </div>
          <button type="button" className="icon-button" title="Fechar" aria-label="Fechar" onClick={close}>
            <X size={16} />
          </button>
        </header>

        {notice && (
          <div className={`profile-notice ${notice.kind}`} role="status" data-testid="profile-notice">
            {notice.kind === 'success' ? <CheckCircle2 size={14} /> : <TriangleAlert size={14} />}
            {notice.text}
          </div>
        )}

        <section className="profile-identity">
          <span className="profile-avatar">
            {working.avatarUrl && !photoFailed ? (
              <img src={working.avatarUrl} alt="" onError={() => setPhotoFailed(true)} />
            ) : (
              letter
            )}
          </span>
          <div className="profile-id-text">
            {editing ? (
              <input
                className="name-input"
                aria-label="Nome de exibicao"
                maxLength={DISPLAY_NAME_MAX}
                value={working.displayName}
                onChange={(e) => edit({ displayName: e.target.value })}
                autoFocus={nameFirst}
              />
            ) : (
              <button
                type="button"
                className="name-button"
                onClick={() => {
                  setNameFirst(true);
                  setEditing(true);
                }}
              >
                {working.displayName} <Pencil size={13} />
              </button>
            )}
            <span className="status-select">
              <span className="status-dot" style={{ background: status.color }} />
              <select
                aria-label="Status"
                value={working.status}
                onChange={(e) => edit({ status: e.target.value as PresenceStatus })}
              >
                {STATUS.map((s) => (
                  <option key={s.id} value={s.id}>
                    {s.label}
                  </option>
                ))}
              </select>
            </span>
          </div>
        </section>

        <nav className="profile-tabs" aria-label="Secoes do perfil">
          {PAGES.map((p) => (
            <button
              key={p.id}
              type="button"
              className={page === p.id ? 'active' : ''}
              aria-current={page === p.id ? 'page' : undefined}
              onClick={() => setPage(p.id)}
            >
              {p.label}
              {((p.id === 'perfil' && dirtyProfile) || (p.id === 'preferencias' && dirtyPrefs)) && (
                <span className="tab-dot" aria-label="alterado" />
              )}
            </button>
          ))}
        </nav>

        <div className="profile-body">
          {page === 'perfil' && (
            <div className="profile-page">
              <Field label="E-mail">
                <span className="readonly">
                  {working.email}
                  {working.emailVerified && <span className="badge">verificado</span>}
                </span>
              </Field>
              <Field label="Username unico">
                <input
                  value={working.username}
                  readOnly={!editing}
                  onFocus={() => setEditing(true)}
                  onChange={(e) => edit({ username: e.target.value })}
                />
              </Field>
              <Field label="Bio curta">
                <textarea
                  value={working.bio}
                  maxLength={BIO_MAX}
                  readOnly={!editing}
                  onFocus={() => setEditing(true)}
                  onChange={(e) => edit({ bio: e.target.value })}
                />
                <span className="counter">
                  {working.bio.length}/{BIO_MAX}
                </span>
              </Field>
              <Field label="Criacao da conta">
                <span className="readonly">{createdText(working.createdAt)}</span>
              </Field>
              <Field label="Idioma">{languageSelect}</Field>
              <Field label="Fuso horario">
                <input value={working.timezone} onChange={(e) => edit({ timezone: e.target.value })} />
              </Field>
            </div>
          )}

          {page === 'seguranca' && (
            <div className="profile-page">
              <section className="profile-section">
                <h4>Trocar senha</h4>
                <div className="section-row">
                  <input
                    type="password"
                    placeholder="Nova senha"
                    value={password}
                    onChange={(e) => setPassword(e.target.value)}
                  />
                  <button type="button" className="ghost-button" disabled={strength < 3} onClick={() => void changePassword()}>
                    Atualizar
                  </button>
                </div>
                <div className="strength" aria-label={`Forca ${strength} de 4`}>
                  {[0, 1, 2, 3].map((i) => (
                    <span key={i} className={i < strength ? 'lit' : ''} />
                  ))}
                </div>
              </section>
              <section className="profile-section">
                <div className="section-row">
                  <div>
                    <h4>Autenticacao em dois fatores</h4>
                    <p className="dim">Proteja acessos novos com um app autenticador.</p>
                  </div>
                  <Switch checked={working.twoFactorEnabled} label="Autenticacao em dois fatores" disabled onChange={() => undefined} />
                </div>
                <p className="unavailable-note">Indisponivel nesta versao: nenhum segundo fator e verificado no acesso.</p>
              </section>
              <section className="profile-section">
                <h4>Sessoes ativas</h4>
                <ul className="item-list session-list">
                  {sessions.map((s) => (
                    <li key={s.id}>
                      <div>
                        <strong>{s.device}</strong>
                        <span className="dim">{[s.client, s.place, s.lastActive].join(' · ')}</span>
                      </div>
                      {s.current ? (
                        <span className="badge">Atual</span>
                      ) : (
                        <button type="button" className="ghost-button small" onClick={() => setConfirm({ kind: 'session', session: s })}>
                          Revogar
                        </button>
                      )}
                    </li>
                  ))}
                </ul>
              </section>
              <section className="profile-section">
                <h4>Log de acesso</h4>
                <ul className="item-list activity-list">
                  {saved.activityLog.slice(0, 5).map((a) => (
                    <li key={a.id}>
                      <span>{a.title}</span>
                      <span className="dim">{a.time}</span>
                    </li>
                  ))}
                </ul>
              </section>
            </div>
          )}

          {page === 'preferencias' && (
            <div className="profile-page">
              <section className="profile-section">
                <h4>Tema</h4>
                <div className="theme-buttons">
                  {(
                    [
                      ['dark', 'Dark'],
                      ['light', 'Light'],
                      ['system', 'Sistema'],
                    ] as [ThemeChoice, string][]
                  ).map(([id, label]) => (
                    <button
                      key={id}
                      type="button"
                      className={working.theme === id ? 'ghost-button active' : 'ghost-button'}
                      aria-pressed={working.theme === id}
                      onClick={() => {
                        edit({ theme: id });
                        previewTheme(id);
                      }}
                    >
                      {label}
                    </button>
                  ))}
                </div>
              </section>
              <section className="profile-section">
                <h4>Notificacoes</h4>
                {Object.entries(working.notifications).map(([key, value]) => (
                  <div className="section-row" key={key}>
                    <span>{NOTIFICATION_LABELS[key] ?? key}</span>
                    <Switch
                      checked={value}
                      label={NOTIFICATION_LABELS[key] ?? key}
                      onChange={(v) => edit({ notifications: { ...working.notifications, [key]: v } })}
                    />
                  </div>
                ))}
              </section>
              <section className="profile-section">
                <h4>Atalhos de teclado</h4>
                <ul className="item-list activity-list">
                  {SHORTCUTS.map(([what, keys]) => (
                    <li key={what}>
                      <span>{what}</span>
                      <kbd>{keys}</kbd>
                    </li>
                  ))}
                </ul>
              </section>
              <Field label="Idioma da interface">{languageSelect}</Field>
            </div>
          )}

          {page === 'sincronizacao' && <SyncPage notify={notify} />}

          {page === 'atividade' && (
            <div className="profile-page">
              <div className="tiles">
                <div className="tile">
                  <span className="dim">Sessoes</span>
                  <strong>{saved.stats.sessions}</strong>
                </div>
                <div className="tile">
                  <span className="dim">Tempo de uso</span>
                  <strong>{Math.round(saved.stats.minutesUsed / 60)}h</strong>
                </div>
                <div className="tile">
                  <span className="dim">Streak</span>
                  <strong>{saved.stats.streakDays}d</strong>
                </div>
              </div>
              <section className="profile-section">
                <h4>Atividade recente</h4>
                <ul className="item-list activity-list">
                  {saved.activityLog.map((a) => (
                    <li key={a.id}>
                      <span>
                        {a.title} <span className="dim">{a.detail}</span>
                      </span>
                      <span className="dim">{a.time}</span>
                    </li>
                  ))}
                </ul>
              </section>
              <section className="profile-section">
                <h4>Mapa de uso</h4>
                <div className="heatmap">
                  {saved.stats.heatmap.map((level, i) => (
                    <span key={i} className={`heat heat-${level}`} data-level={level} />
                  ))}
                </div>
              </section>
            </div>
          )}
        </div>

        {(editing || dirtyProfile || dirtyPrefs || saving) && (
          <div className="save-bar">
            <span>{saving ? 'Salvando alteracoes...' : 'Alteracoes pendentes'}</span>
            <button type="button" className="ghost-button" disabled={saving} onClick={cancel}>
              Cancelar
            </button>
            <button type="button" className="primary-button" disabled={saving} onClick={() => void save()}>
              Salvar
            </button>
          </div>
        )}

        <footer className="profile-foot">
          <span className="dim">Quendal Soft v1.0.0</span>
          <button type="button" className="link-button" onClick={() => setReading(true)}>
            Termos de Uso e Política de Privacidade
          </button>
          <div className="foot-actions">
            <button
              type="button"
              className="ghost-button"
              onClick={() => {
                void services().auth.signOut();
                close();
              }}
            >
              Sair da conta
            </button>
            <button type="button" className="ghost-button" onClick={() => setConfirm({ kind: 'account' })}>
              Excluir conta
            </button>
          </div>
          <hr />
          <button type="button" className="danger-button" onClick={() => setDeleting(true)}>
            Excluir minha conta
          </button>
        </footer>
      </aside>

      {confirm && (
        <EmailConfirm
          title={confirm.kind === 'account' ? 'Excluir conta' : 'Revogar sessao'}
          text={
            confirm.kind === 'account'
              ? 'Digite seu e-mail para confirmar a exclusao permanente da conta.'
              : `Digite seu e-mail para revogar ${confirm.session.device}.`
          }
          email={saved.email}
          onClose={() => setConfirm(null)}
          onConfirm={() => {
            const c = confirm;
            setConfirm(null);
            if (c.kind === 'session') return revoke(c.session);
            void deleteSignIn(services(), user.uid).then(close);
          }}
        />
      )}
      {deleting && (
        <DeleteEverythingDialog
          google={google}
          onClose={() => setDeleting(false)}
          onConfirm={(pw) => deleteEverything(services(), { uid: user.uid, email, google }, pw)}
        />
      )}
      {reading && <DocumentDialog mode="read" onClose={() => setReading(false)} />}
    </div>
  );
}
