import { describe, expect, it } from 'vitest';
import { navigationState } from './screens';

describe('navigation parameters', () => {
  it.each([
    ['transactions', { accountId: 'a1' }, { accountId: 'a1' }],
    ['transactions', { cardId: 'c1' }, {}],
    ['transactions', { accountId: 'a1', cardId: 'c1', filePath: '/x.ofx' }, { accountId: 'a1' }],
    ['cards', { cardId: 'c1' }, { cardId: 'c1' }],
    ['cards', { accountId: 'a1' }, {}],
    ['ofxImport', { filePath: '/tmp/x.ofx', accountId: 'a1' }, { filePath: '/tmp/x.ofx', accountId: 'a1' }],
    ['ofxImport', { filePath: '/tmp/x.ofx' }, { filePath: '/tmp/x.ofx' }],
    ['ofxImport', { accountId: 'a1' }, {}],
    ['dashboard', { accountId: 'a1' }, {}],
    ['accounts', { foo: 1 }, {}],
    ['cards', { cardId: 7 }, {}],
    ['cards', undefined, {}],
  ] as const)('%s with %j keeps %j', (screen, params, kept) => {
    expect(navigationState(screen, params as Record<string, unknown> | undefined)).toEqual({
      screen,
      params: kept,
    });
  });
});
