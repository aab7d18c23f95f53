import type { DesktopNotifier, PagePermission, ShowOptions } from '../lib/notifications';
import type { ShellBridge } from './types';

function pageNotification(): typeof Notification | null {
  return typeof window !== 'undefined' && 'Notification' in window ? window.Notification : null;
}

const asPermission = (v: unknown): PagePermission =>
  v === 'granted' || v === 'denied' ? v : 'default';

// Desktop notifications through the shell's notification service; the
// page's own permission state answers once it is decided.
export function createDesktopNotifier(bridge: ShellBridge): DesktopNotifier {
  return {
    async isPermissionGranted() {
      const page = pageNotification();
      if (page && page.permission !== 'default') return page.permission === 'granted';
      return Boolean(await bridge.service('plugin:notification|is_permission_granted'));
    },
    async requestPermission() {
      const page = pageNotification();
      if (page) return asPermission(await page.requestPermission());
      return asPermission(await bridge.service('plugin:notification|request_permission'));
    },
    async show(title: string, options: ShowOptions) {
      await bridge.service('plugin:notification|notify', { options: { title, ...options } });
    },
    pagePermission() {
      const page = pageNotification();
      return page ? asPermission(page.permission) : null;
    },
    showOnPage(title: string, options: ShowOptions) {
      const Page = pageNotification();
      if (Page) new Page(title, options);
    },
  };
}
