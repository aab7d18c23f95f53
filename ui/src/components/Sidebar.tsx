import { useEffect, useState } from 'react';
import type { ComponentType } from 'react';
import {
  ArrowLeftRight,
  ChartColumn,
  CreditCard,
  HandCoins,
  LayoutDashboard,
  PanelLeftClose,
  PanelLeftOpen,
  PiggyBank,
  Tags,
  TrendingUp,
  Wallet,
} from 'lucide-react';
import type { ScreenId, ScreenInfo } from '../lib/screens';
import { SCREENS } from '../lib/screens';
import type { AuthUser } from '../services/types';
import type { Profile } from '../lib/profile';
import { ProductMark } from './ProductMark';

const ICONS: Partial<Record<ScreenId, ComponentType<{ size?: number }>>> = {
  dashboard: LayoutDashboard,
  accounts: Wallet,
  transactions: ArrowLeftRight,
  cards: CreditCard,
  loans: HandCoins,
  investments: TrendingUp,
  budgets: PiggyBank,
  category: Tags,
  reports: ChartColumn,
};

export type SyncStatus = 'synced' | 'syncing' | 'error';

const SYNC_TEXT: Record<SyncStatus, string> = {
  synced: 'Sincronizado',
  syncing: 'Sincronizando...',
  error: 'Erro na sincronização',
};

export interface SidebarProps {
  collapsed: boolean;
  onToggle: () => void;
  current: ScreenId;
  onNavigate: (id: ScreenId) => void;
  transactionsCount: number | null;
  user: AuthUser | null;
  profile: Profile | null;
  syncStatus?: SyncStatus | null;
  onOpenAccount?: () => void;
}

// What a button of the sidebar says on hover. Open, the desktop's own tooltip
// (the title). Collapsed to icons, the page draws it beside the icon, in the
// theme's colours: the desktop's is a box laid over the neighbouring icons,
// black or even empty where no compositor draws it.
type TipProps = (text: string) => Record<string, unknown>;
interface Tips {
  props: TipProps;
  hide: () => void;
}

interface Tip {
  text: string;
  top: number;
}

function useTip(collapsed: boolean): [Tip | null, Tips] {
  const [tip, setTip] = useState<Tip | null>(null);
  useEffect(() => {
    if (!collapsed) setTip(null);
  }, [collapsed]);
  const props: TipProps = (text) => {
    if (!collapsed) return { title: text };
    const show = (e: { currentTarget: HTMLElement }) => {
      const r = e.currentTarget.getBoundingClientRect();
      setTip({ text, top: r.top + r.height / 2 });
    };
    const hide = () => setTip((t) => (t?.text === text ? null : t));
    return { 'aria-label': text, onMouseEnter: show, onFocus: show, onMouseLeave: hide, onBlur: hide };
  };
  return [tip, { props, hide: () => setTip(null) }];
}

function Entry({
  screen,
  active,
  badge,
  onClick,
  tip,
}: {
  screen: ScreenInfo;
  active: boolean;
  badge: number | null;
  onClick: () => void;
  tip: Tips;
}) {
  const Icon = ICONS[screen.id];
  const label = screen.sidebar ?? screen.title;
  return (
    <button
      type="button"
      className={active ? 'sidebar-entry active' : 'sidebar-entry'}
      {...tip.props(label)}
      data-screen={screen.id}
      aria-current={active ? 'page' : undefined}
      onClick={() => {
        tip.hide();
        onClick();
      }}
    >
      {Icon && <Icon size={18} />}
      <span className="sidebar-label">{label}</span>
      {badge !== null && (
        <span className="sidebar-badge" data-testid="transactions-badge">
          {badge}
        </span>
      )}
    </button>
  );
}

function UserCard({
  user,
  profile,
  syncStatus,
  onOpenAccount,
  tip,
}: Pick<SidebarProps, 'user' | 'profile' | 'syncStatus' | 'onOpenAccount'> & { tip: Tips }) {
  const [photoFailed, setPhotoFailed] = useState<string | null>(null);
  if (!user) {
    return (
      <button type="button" className="user-card user-card-signin">
        Entrar
      </button>
    );
  }
  const email = user.email || profile?.email || '';
  const letter = email ? email.charAt(0).toUpperCase() : '?';
  const photo = user.photoURL && photoFailed !== user.photoURL ? user.photoURL : null;
  return (
    <button
      type="button"
      className="user-card"
      {...tip.props('Ver conta online')}
      onClick={() => {
        tip.hide();
        onOpenAccount?.();
      }}
    >
      <span className="user-avatar">
        {photo ? (
          <img src={photo} alt="" onError={() => setPhotoFailed(photo)} />
        ) : (
          <span className="user-letter">{letter}</span>
        )}
      </span>
      <span className="user-info">
        <span className="user-email">{email || 'Conta online'}</span>
        <span className="user-status">
          {syncStatus && (
            <span className={`sync-dot sync-${syncStatus}`} title={SYNC_TEXT[syncStatus]} />
          )}
          Online
        </span>
      </span>
    </button>
  );
}

export function Sidebar(props: SidebarProps) {
  const { collapsed, onToggle, current, onNavigate, transactionsCount } = props;
  const [shownTip, tip] = useTip(collapsed);
  const entry = (s: ScreenInfo) => (
    <Entry
      key={s.id}
      screen={s}
      active={current === s.id}
      badge={s.id === 'transactions' ? transactionsCount : null}
      onClick={() => onNavigate(s.id)}
      tip={tip}
    />
  );
  return (
    <aside className={collapsed ? 'sidebar collapsed' : 'sidebar'} data-collapsed={collapsed}>
      <div className="sidebar-header">
        <ProductMark size={26} />
        {!collapsed && (
          <>
            <span className="sidebar-brand">
              MORVA <span className="sidebar-tag">Financas</span>
            </span>
            <button type="button" className="sidebar-toggle" title="Recolher" onClick={onToggle}>
              <PanelLeftClose size={16} />
            </button>
          </>
        )}
        {collapsed && (
          <button type="button" className="sidebar-toggle" title="Expandir" onClick={onToggle}>
            <PanelLeftOpen size={16} />
          </button>
        )}
      </div>
      <nav className="sidebar-nav">
        {!collapsed && <div className="sidebar-group">Principal</div>}
        {SCREENS.filter((s) => s.group === 'Principal').map(entry)}
        {!collapsed && <div className="sidebar-group">Organizacao</div>}
        {SCREENS.filter((s) => s.group === 'Organizacao').map(entry)}
      </nav>
      <div className="sidebar-footer">
        {SCREENS.filter((s) => s.group === 'footer').map(entry)}
        <UserCard {...props} tip={tip} />
      </div>
      {shownTip && (
        <span className="sidebar-tip" role="tooltip" style={{ top: shownTip.top }}>
          {shownTip.text}
        </span>
      )}
    </aside>
  );
}
