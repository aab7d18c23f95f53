import { describe, expect, it } from 'vitest';
import {
  ageFrom,
  birthDateForMail,
  localActivationParams,
  maskCelular,
  toProfile,
  validateActivation,
} from './profile';

describe('mobile mask', () => {
  it.each([
    ['', ''],
    ['abc', ''],
    ['1', '(1'],
    ['11', '(11'],
    ['119', '(11) 9'],
    ['1198765', '(11) 98765'],
    ['11987654', '(11) 98765-4'],
    ['11987654321', '(11) 98765-4321'],
    ['119876543210', '(11) 98765-4321'], // a twelfth digit is ignored
    ['(11) 98765-4321', '(11) 98765-4321'], // masking its own output is stable
    ['+55 11 9', '(55) 119'],
  ])('%j gives %j', (typed, shown) => {
    expect(maskCelular(typed)).toBe(shown);
  });
});

describe('age', () => {
  const today = new Date(2025, 5, 15, 10); // 15 June 2025, local
  it.each([
    ['2000-06-15', 25], // birthday today
    ['2000-06-16', 24], // one day after today's month and day
    ['2000-07-01', 24],
    ['2000-05-30', 25],
    ['2025-06-16', 0], // a future date never gives a negative age
    ['2000-00-10', 0],
    ['2000-06', 0],
    ['', 0],
  ])('%s is %d', (birth, age) => {
    expect(ageFrom(birth, today)).toBe(age);
  });
});

describe('activation validation', () => {
  const valid = { nome: 'Ana', nascimento: '1990-01-02', celular: '(11) 98765-4321', email: 'a@b.c' };

  it('a valid form has no errors', () => {
    expect(validateActivation(valid)).toEqual({});
  });

  it.each([
    [{ nome: '   ' }, 'nome', 'Nome é obrigatório'],
    [{ nascimento: '' }, 'nascimento', 'Data de nascimento é obrigatória'],
    [{ nascimento: '09/07/199' }, 'nascimento', 'Data inválida'],
    [{ nascimento: '31/02/1990' }, 'nascimento', 'Data inválida'],
    [{ nascimento: '2999-01-01' }, 'nascimento', 'Data inválida'],
    [{ celular: '(11) 98765-432' }, 'celular', 'Celular incompleto — (00) 00000-0000'],
    [{ email: 'ana@exemplo' }, 'email', 'E-mail inválido'],
    [{ email: 'ana.exemplo.com' }, 'email', 'E-mail inválido'],
  ])('%j: %s says %s', (change, field, text) => {
    expect(validateActivation({ ...valid, ...change })).toEqual({ [field]: text });
  });

  it('collects every error at once', () => {
    expect(Object.keys(validateActivation({ nome: '', nascimento: '', celular: '', email: '' }))).toEqual([
      'nome',
      'nascimento',
      'celular',
      'email',
    ]);
  });
});

describe('activation e-mail parameters', () => {
  it('maps the record and writes the birth date day first', () => {
    const p = toProfile(
      {
        id: 1,
        nome: 'Ana',
        nascimento: '1990-07-09',
        celular: '(11) 98765-4321',
        email: 'ana@exemplo.com',
        foto: null,
        data_cadastro: '2025-01-01T00:00:00Z',
        primeiro_acesso: true,
        email_enviado: false,
      },
      new Date(2025, 0, 1),
    );
    expect(p).toMatchObject({ idade: 34, dataCadastro: '2025-01-01T00:00:00Z', emailEnviado: false });
    const params = localActivationParams(p, new Date(2025, 0, 2, 14, 5, 6));
    expect(params).toEqual({
      user_nome: 'Ana',
      user_email: 'ana@exemplo.com',
      user_celular: '(11) 98765-4321',
      user_nascimento: '09/07/1990',
      user_idade: '34',
      data_cadastro: '02/01/2025, 14:05:06',
    });
    expect(birthDateForMail('1990-07')).toBe('1990-07');
  });
});
