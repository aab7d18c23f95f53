import type { BuildSettings } from '../services/settings';
import { SignInError } from './signInError';

// The values the configuration template ships with; a build still carrying
// them has never been given a cloud project.
export const TEMPLATE_API_KEY = 'YOUR_FIREBASE_API_KEY';
export const TEMPLATE_APP_ID = 'YOUR_FIREBASE_APP_ID';

const SETTING_NAMES: Record<keyof BuildSettings['firebase'], string> = {
  apiKey: 'apiKey',
  authDomain: 'authDomain',
  projectId: 'projectId',
  storageBucket: 'storageBucket',
  messagingSenderId: 'messagingSenderId',
  appId: 'appId',
};

const placeholder = (value: string, template: string) =>
  value === template || value.includes('YOUR_');

// The cloud project configuration a Google sign-in needs; null when usable.
export function cloudConfigProblem(firebase: BuildSettings['firebase']): SignInError | null {
  const missing = (Object.keys(SETTING_NAMES) as (keyof typeof SETTING_NAMES)[])
    .filter((k) => firebase[k].trim() === '')
    .map((k) => SETTING_NAMES[k]);
  if (missing.length > 0) {
    return new SignInError(`Firebase config missing: ${missing.join(', ')}`, 'firebase_config_invalid');
  }
  if (placeholder(firebase.apiKey, TEMPLATE_API_KEY) || placeholder(firebase.appId, TEMPLATE_APP_ID)) {
    return new SignInError('Firebase config contains placeholder values', 'firebase_config_invalid');
  }
  return null;
}
