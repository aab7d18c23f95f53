// Build settings (Vite env, ui/.env.local). Empty values select the local
// implementations.
export interface BuildSettings {
  firebase: {
    apiKey: string;
    authDomain: string;
    projectId: string;
    storageBucket: string;
    messagingSenderId: string;
    appId: string;
  };
  google: { clientId: string; clientSecret: string };
  emailjs: { publicKey: string; serviceId: string; templateId: string };
}

type Env = Record<string, string | boolean | undefined>;

const get = (env: Env, key: string): string => {
  const v = env[key];
  return typeof v === 'string' ? v.trim() : '';
};

export function readSettings(env: Env = import.meta.env as Env): BuildSettings {
  return {
    firebase: {
      apiKey: get(env, 'VITE_FIREBASE_API_KEY'),
      authDomain: get(env, 'VITE_FIREBASE_AUTH_DOMAIN'),
      projectId: get(env, 'VITE_FIREBASE_PROJECT_ID'),
      storageBucket: get(env, 'VITE_FIREBASE_STORAGE_BUCKET'),
      messagingSenderId: get(env, 'VITE_FIREBASE_MESSAGING_SENDER_ID'),
      appId: get(env, 'VITE_FIREBASE_APP_ID'),
    },
    google: {
      clientId: get(env, 'VITE_GOOGLE_OAUTH_CLIENT_ID'),
      clientSecret: get(env, 'VITE_GOOGLE_OAUTH_CLIENT_SECRET'),
    },
    emailjs: {
      publicKey: get(env, 'VITE_EMAILJS_PUBLIC_KEY'),
      serviceId: get(env, 'VITE_EMAILJS_SERVICE_ID'),
      templateId: get(env, 'VITE_EMAILJS_TEMPLATE_ID'),
    },
  };
}

const filled = (group: Record<string, string>) => Object.values(group).every((v) => v !== '');

export const hasCloudSettings = (s: BuildSettings) => filled(s.firebase);
export const hasGoogleSettings = (s: BuildSettings) => filled(s.google);
export const hasMailSettings = (s: BuildSettings) => filled(s.emailjs);
