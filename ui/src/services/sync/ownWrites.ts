// How a device tells its own writes from everyone else's. Every upload
// carries, beside the writer's device id, a fingerprint of the fields it
// wrote. A document is this device's own echo only while it still holds
// exactly that: a later write from elsewhere changes the fields (and, from
// another device of this program, the stamp too), so it is never taken for
// an echo, even when the writer left this device's stamp in place (a merge
// that does not restamp, as another app may write). The fingerprint travels
// in the document, so a restart still knows.
import type { DocumentData } from '../types';
import { documentOf } from './fieldMapping';
import type { CloudCollection } from './fieldMapping';

export const WRITE_MARK = '_writeMark';

const FIELD_CACHE = new Map<string, string[]>();

// The fields every upload of a collection writes, and the stamps that say
// who wrote them; the server's time is the store's, not the writer's.
function writtenFields(collection: CloudCollection): string[] {
  let keys = FIELD_CACHE.get(collection);
  if (!keys) {
    keys = [...Object.keys(documentOf(collection, {}, new Date(0))), '_localId', '_deviceId'].sort();
    FIELD_CACHE.set(collection, keys);
  }
  return keys;
}

// Two 32-bit FNV-1a lanes with different primes: a change detector, not a
// secret, so 64 bits are plenty.
function hash64(text: string): string {
  let a = 0x811c9dc5;
  let b = 0x2c1b3c6d;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    a = Math.imul(a ^ c, 0x01000193);
    b = Math.imul(b ^ c, 0x5bd1e995);
    b ^= b >>> 13;
  }
  return (a >>> 0).toString(16).padStart(8, '0') + (b >>> 0).toString(16).padStart(8, '0');
}

// A value left out of a write (undefined) is absent on reading, unlike null.
export function fingerprint(collection: CloudCollection, data: DocumentData): string {
  const parts = writtenFields(collection).map((k) => (data[k] === undefined ? [k] : [k, data[k]]));
  return hash64(JSON.stringify(parts));
}

// The document as this device wrote it, and nothing changed since.
export function isOwnWrite(collection: CloudCollection, data: DocumentData | null, device: string): boolean {
  if (!data || data._deviceId !== device) return false;
  const mark = data[WRITE_MARK];
  // Written before documents carried the mark: the stamp alone tells.
  if (typeof mark !== 'string') return true;
  return mark === fingerprint(collection, data);
}
