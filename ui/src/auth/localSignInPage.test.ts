// The offline sign-in page's script, run against a page of its own markup.
import { describe, expect, it } from 'vitest';
import script from '../../public/local-sign-in.js?raw';

function runPage(search: string, preset: string | null = null) {
  document.body.innerHTML =
    '<p id="problem" hidden></p><button id="continue"></button><button id="cancel"></button>';
  const went: string[] = [];
  const location = { search: preset === null ? search : `${search}&answer=${preset}`, replace: (url: string) => went.push(url) };
  new Function('location', script)(location);
  return { went, click: (id: string) => document.getElementById(id)!.click() };
}

const query = (redirect: string, state = 'st-1') =>
  '?' + new URLSearchParams({ client_id: 'morva-local', redirect_uri: redirect, state }).toString();

describe('offline sign-in page', () => {
  it('"Continuar" returns a code with the state it was given, once', () => {
    const page = runPage(query('http://localhost:40123/'));
    expect(page.went).toEqual([]);
    page.click('continue');
    page.click('continue');
    expect(page.went).toHaveLength(1);
    const back = new URL(page.went[0]);
    expect(back.origin + back.pathname).toBe('http://localhost:40123/');
    expect(back.searchParams.get('state')).toBe('st-1');
    expect(back.searchParams.get('code')).toMatch(/^local-[0-9a-f]{32}$/);
  });

  it('"Cancelar" answers access_denied', () => {
    const page = runPage(query('http://localhost:40123/'));
    page.click('cancel');
    expect(page.went).toEqual(['http://localhost:40123/?error=access_denied&state=st-1']);
  });

  it.each(['https://evil.example/', 'http://localhost.evil.example:1/', 'http://127.0.0.1:40123/', 'javascript:alert(1)//'])(
    'never sends the code anywhere but the loopback listener: %s',
    (redirect) => {
      const page = runPage(query(redirect), 'continue');
      page.click('continue');
      expect(page.went).toEqual([]);
      expect(document.getElementById('problem')!.hidden).toBe(false);
    },
  );

  it('automated runs answer at once as told', () => {
    expect(runPage(query('http://localhost:1/'), 'deny').went).toEqual(['http://localhost:1/?error=access_denied&state=st-1']);
    const other = new URL(runPage(query('http://localhost:1/'), 'other-state').went[0]);
    expect(other.searchParams.get('state')).toBe('st-1-other');
  });
});
