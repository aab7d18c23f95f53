// The local profile as the interface holds it, and the activation rules.
import { isDateValue } from './dateInput';
import { localToday } from './format';
import type { Usuario } from '../services/contract';

export interface Profile {
  id: number;
  nome: string;
  nascimento: string;
  idade: number;
  celular: string;
  email: string;
  foto: string | null;
  dataCadastro: string;
  primeiroAcesso: boolean;
  emailEnviado: boolean;
}

// Age in whole years on `today`; 0 for an incomplete date, never negative.
export function ageFrom(nascimento: string, today: Date = new Date()): number {
  const [y, m, d] = nascimento.split('-').map((p) => Number(p));
  if (!y || !m || !d) return 0;
  let age = today.getFullYear() - y;
  const month = today.getMonth() + 1;
  if (month < m || (month === m && today.getDate() < d)) age -= 1;
  return Math.max(0, age);
}

export function toProfile(r: Usuario, today: Date = new Date()): Profile {
  return {
    id: r.id,
    nome: r.nome,
    nascimento: r.nascimento,
    idade: ageFrom(r.nascimento, today),
    celular: r.celular,
    email: r.email,
    foto: r.foto ?? null,
    dataCadastro: r.data_cadastro,
    primeiroAcesso: Boolean(r.primeiro_acesso),
    emailEnviado: Boolean(r.email_enviado),
  };
}

// "(00) 00000-0000" as the user types; digits beyond eleven are ignored.
export function maskCelular(text: string): string {
  const digits = text.replace(/\D/g, '').slice(0, 11);
  if (digits.length === 0) return '';
  if (digits.length <= 2) return `(${digits}`;
  if (digits.length <= 7) return `(${digits.slice(0, 2)}) ${digits.slice(2)}`;
  return `(${digits.slice(0, 2)}) ${digits.slice(2, 7)}-${digits.slice(7)}`;
}

export interface ActivationForm {
  nome: string;
  nascimento: string;
  celular: string;
  email: string;
}

export type ActivationErrors = Partial<Record<keyof ActivationForm, string>>;

export function validateActivation(f: ActivationForm): ActivationErrors {
  const errors: ActivationErrors = {};
  if (f.nome.trim() === '') errors.nome = 'Nome é obrigatório';
  if (f.nascimento === '') errors.nascimento = 'Data de nascimento é obrigatória';
  // A birth date is a real day, and not after today.
  else if (!isDateValue(f.nascimento) || f.nascimento > localToday()) errors.nascimento = 'Data inválida';
  if (f.celular.replace(/\D/g, '').length < 11) errors.celular = 'Celular incompleto — (00) 00000-0000';
  if (!f.email.includes('@') || !f.email.includes('.')) errors.email = 'E-mail inválido';
  return errors;
}

// YYYY-MM-DD as DD/MM/YYYY; anything without three parts goes unchanged.
export function birthDateForMail(nascimento: string): string {
  const parts = nascimento.split('-');
  return parts.length === 3 ? [...parts].reverse().join('/') : nascimento;
}

export function registrationStamp(now: Date = new Date()): string {
  return now.toLocaleString('pt-BR');
}

export function localActivationParams(p: Profile, now: Date = new Date()): Record<string, string> {
  return {
    user_nome: p.nome,
    user_email: p.email,
    user_celular: p.celular,
    user_nascimento: birthDateForMail(p.nascimento),
    user_idade: String(p.idade),
    data_cadastro: registrationStamp(now),
  };
}
