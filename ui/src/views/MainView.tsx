import { useCallback, useEffect, useRef, useState } from 'react';
import { Sidebar } from '../components/Sidebar';
import { TitleBar } from '../components/TitleBar';
import { NotificationCenter } from '../components/notifications/NotificationCenter';
import { errorText } from '../lib/errorText';
import { FOCUS_TRANSACTION_SEARCH_EVENT, NEW_TRANSACTION_EVENT } from '../lib/events';
import type { Profile } from '../lib/profile';
import { toProfile } from '../lib/profile';
import type { NavState, Navigate, ScreenId } from '../lib/screens';
import { INITIAL_SCREEN, navigationState, screenInfo } from '../lib/screens';
import { readSidebarCollapsed, readStarfieldEnabled, writeSidebarCollapsed } from '../lib/storage';
import { applyStoredAccent } from '../lib/theme';
import { invoke, services } from '../services';
import { sidebarSyncStatus } from '../services/sync/syncLabels';
import { useSyncState } from '../services/sync/useSyncState';
import type { AuthUser } from '../services/types';
import { ProfilePanel } from '../auth/ProfilePanel';
import { ActivationScreen } from './ActivationScreen';
import { SCREEN_COMPONENTS } from './screenRegistry';

type ViewState =
  | { kind: 'loading' }
  | { kind: 'error'; text: string }
  | { kind: 'cadastro' }
  | { kind: 'app'; profile: Profile };

// Ctrl (or Command) without Alt; the key compared in lower case.
export function shortcutKey(e: KeyboardEvent): string | null {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return null;
  const key = e.key.toLowerCase();
  return key === 'b' || key === 'k' || key === 'n' ? key : null;
}

export function MainView({ user }: { user: AuthUser | null }) {
  const [state, setState] = useState<ViewState>({ kind: 'loading' });
  const [collapsed, setCollapsed] = useState(readSidebarCollapsed);
  const [starfield] = useState(readStarfieldEnabled);
  const sync = useSyncState();
  const [nav, setNav] = useState<NavState>(() => navigationState(INITIAL_SCREEN));
  const [count, setCount] = useState<number | null>(null);
  const [profileOpen, setProfileOpen] = useState(false);
  const started = useRef(false);

  const loadUsuario = useCallback(() => {
    setState({ kind: 'loading' });
    invoke('get_usuario').then(
      (record) => setState(record ? { kind: 'app', profile: toProfile(record) } : { kind: 'cadastro' }),
      (e) => setState({ kind: 'error', text: errorText(e) }),
    );
  }, []);

  const refreshCount = useCallback(() => {
    invoke('get_transactions_count').then(
      (n) => setCount(typeof n === 'number' ? n : null),
      () => setCount(null),
    );
  }, []);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    applyStoredAccent();
    services().mail.init();
    loadUsuario();
    invoke('fix_invoice_due_dates').catch(() => undefined);
  }, [loadUsuario]);

  const inApp = state.kind === 'app';
  useEffect(() => {
    if (inApp) refreshCount();
  }, [inApp, refreshCount]);

  const navigate: Navigate = useCallback(
    (screen, params) => {
      setNav(navigationState(screen, params));
      refreshCount();
    },
    [refreshCount],
  );

  const toggleSidebar = useCallback(() => {
    setCollapsed((c) => {
      writeSidebarCollapsed(!c);
      return !c;
    });
  }, []);

  useEffect(() => {
    if (!inApp) return;
    const onKey = (e: KeyboardEvent) => {
      const key = shortcutKey(e);
      if (!key) return;
      e.preventDefault();
      if (key === 'b') {
        toggleSidebar();
        return;
      }
      navigate('transactions');
      const event = key === 'k' ? FOCUS_TRANSACTION_SEARCH_EVENT : NEW_TRANSACTION_EVENT;
      setTimeout(() => window.dispatchEvent(new Event(event)), 0);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [inApp, navigate, toggleSidebar]);

  if (state.kind === 'loading') {
    return (
      <div className="frame">
        <TitleBar />
        <div className="main-loading" data-testid="main-loading" />
      </div>
    );
  }

  if (state.kind === 'error') {
    return (
      <div className="frame">
        <TitleBar section="Erro" />
        <div className="db-error">
          <h1>FALHA NO BANCO DE DADOS</h1>
          <p>
            Este aplicativo requer armazenamento local para funcionar. Não foi possível acessar o
            banco de dados.
          </p>
          {state.text && <pre className="db-error-text">{state.text}</pre>}
          <button type="button" className="primary-button" onClick={loadUsuario}>
            TENTAR NOVAMENTE
          </button>
        </div>
      </div>
    );
  }

  if (state.kind === 'cadastro') {
    return (
      <div className="frame">
        <TitleBar section="Ativação de Conta" />
        <ActivationScreen onActivated={(profile) => setState({ kind: 'app', profile })} />
      </div>
    );
  }

  const screen: ScreenId = nav.screen;
  const Screen = SCREEN_COMPONENTS[screen];
  return (
    <div className="frame">
      <TitleBar
        section={screenInfo(screen).title}
        right={<NotificationCenter onOpenScreen={(id) => navigate(id)} />}
      />
      <div className="body">
        {starfield && <div className="starfield" aria-hidden="true" />}
        <Sidebar
          collapsed={collapsed}
          onToggle={toggleSidebar}
          current={screen}
          onNavigate={(id) => navigate(id)}
          transactionsCount={count}
          user={user}
          profile={state.profile}
          syncStatus={sidebarSyncStatus(sync)}
          onOpenAccount={() => setProfileOpen(true)}
        />
        <main className="content" key={screen}>
          <Screen params={nav.params} navigate={navigate} onTransactionsChanged={refreshCount} />
        </main>
      </div>
      {profileOpen && user && (
        <ProfilePanel user={user} fallbackEmail={state.profile.email} onClose={() => setProfileOpen(false)} />
      )}
    </div>
  );
}
