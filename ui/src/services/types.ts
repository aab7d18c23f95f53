import type { ArgsParam, CommandName, CommandResult } from './commands';

// The five services the interface reaches the outside world through. Each
// has a local implementation; the cloud and e-mail clients plug in behind the
// same interfaces when their build settings are filled in.

export type ServiceKind = 'local' | 'real';

export interface AuthUser {
  uid: string;
  email: string | null;
  displayName: string | null;
  photoURL: string | null;
  emailVerified?: boolean;
  // ISO 8601 moment the account was made, when the service tells.
  createdAt?: string | null;
  // The provider of the account's first sign-in ("google.com", "password").
  providerId?: string | null;
}

export interface GoogleCredential {
  idToken: string;
  accessToken: string;
}

export interface CloudAuth {
  readonly kind: ServiceKind;
  currentUser(): AuthUser | null;
  // Called soon after subscribing with the current state, then on every
  // change; until the first call the sign-in state is still being established.
  onAuthStateChanged(listener: (user: AuthUser | null) => void): () => void;
  signInWithGoogle(credential: GoogleCredential): Promise<AuthUser>;
  signOut(): Promise<void>;
  reauthenticate(credential: GoogleCredential): Promise<void>;
  reauthenticateWithPassword(email: string, password: string): Promise<void>;
  changePassword(newPassword: string): Promise<void>;
  deleteAccount(): Promise<void>;
}

export type DocumentData = Record<string, unknown>;

// A nested map of a document: not an array, a date or another class's object.
export const isPlainObject = (v: unknown): v is DocumentData =>
  typeof v === 'object' && v !== null && !Array.isArray(v) && Object.getPrototypeOf(v) === Object.prototype;

export interface StoredDocument {
  id: string;
  data: DocumentData;
}

// A value the store replaces with its own clock when writing.
export const SERVER_TIMESTAMP: unique symbol = Symbol('serverTimestamp');

export type ChangeKind = 'added' | 'modified' | 'removed';

// One change of a watched collection. A removal carries the document's last
// content, so the writer of the deleted copy can still be told apart.
export interface DocumentChange {
  kind: ChangeKind;
  id: string;
  data: DocumentData;
}

export interface CloudStore {
  readonly kind: ServiceKind;
  // Paths are slash-separated: "users/{uid}", "users/{uid}/accounts".
  getDocument(path: string): Promise<DocumentData | null>;
  getCollection(path: string): Promise<StoredDocument[]>;
  setDocument(path: string, data: DocumentData, options?: { merge?: boolean }): Promise<void>;
  updateDocument(path: string, data: DocumentData): Promise<void>;
  deleteDocument(path: string): Promise<void>;
  deleteDocuments(paths: readonly string[]): Promise<void>;
  onCollection(path: string, listener: (docs: StoredDocument[]) => void): () => void;
  // The first report holds every current document as "added", then each
  // report holds what changed since. After onError the listener is done.
  onCollectionChanges(
    path: string,
    onChanges: (changes: DocumentChange[]) => void,
    onError?: (error: unknown) => void,
  ): () => void;
  serverTimestamp(): typeof SERVER_TIMESTAMP;
}

export interface IdentityProvider {
  readonly kind: ServiceKind;
  // Runs the provider's sign-in and yields the tokens for CloudAuth.
  authorize(): Promise<GoogleCredential>;
}

export interface MailService {
  readonly kind: ServiceKind;
  // Safe to call more than once; the service is set up on the first call.
  init(): void;
  send(templateParams: Record<string, string>): Promise<void>;
}

export interface MonitorInfo {
  workArea: { width: number; height: number };
  scaleFactor: number;
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface WindowControls {
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  destroy(): Promise<void>;
  close(): Promise<void>;
  isMaximized(): Promise<boolean>;
  unmaximize(): Promise<void>;
  setMinSize(width: number, height: number): Promise<void>;
  setSize(width: number, height: number): Promise<void>;
  center(): Promise<void>;
  startDragging(): Promise<void>;
  currentMonitor(): Promise<MonitorInfo | null>;
  primaryMonitor(): Promise<MonitorInfo | null>;
}

export interface ShellBridge {
  readonly kind: ServiceKind;
  // A backend command, typed by the contract; rejects with the error text.
  invoke<C extends CommandName>(cmd: C, ...args: ArgsParam<C>): Promise<CommandResult<C>>;
  // A shell service ("plugin:window|minimize"); rejects with the error text.
  service<T = unknown>(name: `plugin:${string}`, args?: Record<string, unknown>): Promise<T>;
  readonly window: WindowControls;
  openFile(filters: FileFilter[]): Promise<string | null>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

export interface Services {
  auth: CloudAuth;
  store: CloudStore;
  identity: IdentityProvider;
  mail: MailService;
  bridge: ShellBridge;
}
