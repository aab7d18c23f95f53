import { afterEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { DocumentDialog, forgetLoadedDocument } from './DocumentDialog';
import { Markdown } from './markdown';

afterEach(() => {
  vi.unstubAllGlobals();
  forgetLoadedDocument();
});

describe('terms document', () => {
  it('a failed load shows its text and the next opening tries again; a loaded one is kept', async () => {
    const fetcher = vi
      .fn()
      .mockResolvedValueOnce(new Response('<!doctype html><html></html>', { status: 200 }))
      .mockResolvedValueOnce(new Response('**1. Aceitação dos Termos**\n\n- um\n- dois', { status: 200 }));
    vi.stubGlobal('fetch', fetcher);
    const first = render(<DocumentDialog mode="read" onClose={() => undefined} />);
    expect(await screen.findByText('Não foi possível carregar o documento. Tente novamente.')).toBeTruthy();
    first.unmount();

    const second = render(<DocumentDialog mode="accept" onClose={() => undefined} onAccept={async () => undefined} />);
    expect((await screen.findByText('1. Aceitação dos Termos')).tagName).toBe('STRONG');
    expect(screen.getAllByRole('listitem')).toHaveLength(2);
    second.unmount();
    render(<DocumentDialog mode="read" onClose={() => undefined} />);
    expect(screen.getByText('1. Aceitação dos Termos')).toBeTruthy();
    expect(fetcher).toHaveBeenCalledTimes(2);
  });

  it('while accepting, the close controls are disabled and outside clicks do nothing', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('Texto', { status: 200 })));
    let finish = () => undefined as void;
    const onClose = vi.fn();
    render(
      <DocumentDialog mode="accept" onClose={onClose} onAccept={() => new Promise<void>((r) => (finish = r))} />,
    );
    await screen.findByText('Texto');
    fireEvent.click(screen.getByRole('button', { name: 'Li e Aceito' }));
    expect(await screen.findByText('Aguarde...')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Cancelar' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.mouseDown(document.querySelector('.doc-backdrop')!);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();
    finish();
  });

  it('raw HTML stays text and only web and mail links become links', () => {
    const { container } = render(
      <Markdown source={'# Título\n\n<script>alert(1)</script> [x](javascript:alert(1)) [site](https://exemplo.com.br)\n\n---'} />,
    );
    expect(container.querySelector('script')).toBeNull();
    expect(container.textContent).toContain('<script>alert(1)</script>');
    expect([...container.querySelectorAll('a')].map((a) => a.getAttribute('href'))).toEqual(['https://exemplo.com.br']);
    expect(container.querySelector('hr')).toBeTruthy();
  });
});
