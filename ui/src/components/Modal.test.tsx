import { describe, expect, it } from 'vitest';
import { keepFocusedInView } from './Modal';

// A dialog from y = 0 to 500 whose buttons take its last 60 pixels; fields
// placed by hand (jsdom lays nothing out).
function dialogWith(fieldTop: number, fieldHeight = 30) {
  const dialog = document.createElement('div');
  dialog.innerHTML = '<form class="modal-form"><select></select><footer class="modal-actions"><button>Salvar</button></footer></form>';
  const field = dialog.querySelector('select') as HTMLElement;
  const foot = dialog.querySelector('footer') as HTMLElement;
  const rect = (top: number, height: number) => ({ top, bottom: top + height, height, left: 0, right: 0, width: 0, x: 0, y: top, toJSON() {} }) as DOMRect;
  dialog.getBoundingClientRect = () => rect(0, 500);
  foot.getBoundingClientRect = () => rect(440, 60);
  field.getBoundingClientRect = () => rect(fieldTop, fieldHeight);
  dialog.scrollTop = 100;
  return { dialog, field, foot };
}

describe('a focused field in a dialog', () => {
  it.each([
    ['under the buttons: brought up above them', 450, 100 + (480 - 432)],
    ['partly under them', 420, 100 + (450 - 432)],
    ['above the top: brought down', -40, 100 - 48],
    ['in view: left where it is', 200, 100],
  ])('%s', (_, top, scrollTop) => {
    const { dialog, field } = dialogWith(top);
    keepFocusedInView(dialog, field);
    expect(dialog.scrollTop).toBe(scrollTop);
  });

  it('a field taller than the room shows its top', () => {
    const { dialog, field } = dialogWith(300, 600);
    keepFocusedInView(dialog, field);
    expect(dialog.scrollTop).toBe(100 + (300 - 8));
  });

  it('the buttons themselves move nothing', () => {
    const { dialog, foot } = dialogWith(450);
    keepFocusedInView(dialog, foot.querySelector('button')!);
    expect(dialog.scrollTop).toBe(100);
  });
});
