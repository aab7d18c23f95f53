import type { CardRow } from '../../lib/cards';

export interface Card {
  id: string;
  name: string;
  color: string | null;
  brand: string | null;
  last_four: string | null;
  bank_slug: string | null;
  closing_day: number;
  due_day: number;
  credit_limit_cents: number;
  linked_account_id: string | null;
  credit_card_account_id: string | null;
  current_invoice_status: string | null;
  current_invoice_total_cents: number | null;
  current_invoice_id: string | null;
}

export interface Invoice {
  id: string;
  card_id: string;
  reference_month: string;
  status: 'open' | 'closed' | 'paid';
  total_cents: number;
  paid_cents: number;
  amount_paid_cents: number;
  due_date: string | null;
}

export interface InvoicePayment {
  id: string;
  paid_at: string;
  account_name: string | null;
  amount_cents: number;
  notes?: string | null;
}

export interface InstallmentPurchase {
  group_id: string;
  description: string;
  category: string | null;
  installment_current_min: number;
  installment_total: number;
  installments_remaining: number;
  amount_per_installment_cents: number;
  total_purchase_cents: number;
  remaining_balance_cents: number;
  total_paid_cents: number;
  last_date: string;
}

export interface Metrics {
  status: string;
  closing_day: number;
  due_date: string | null;
  previous_invoice_total_cents: number;
  reconciled_cents: number;
  pending_cents: number;
  gross_expenses_cents: number;
  credits_cents: number;
  invoice_total_cents: number;
  fixed_expenses_cents: number;
  future_installments_cents: number;
  credit_limit_cents: number;
  committed_future_cents: number;
  used_cents: number;
  available_cents: number;
  // used_cents split: this invoice, installments in later invoices, the rest.
  invoice_used_cents: number;
  installments_used_cents: number;
  other_invoices_used_cents: number;
}

export type { CardRow };

// A bank row offered as an invoice's payment or a credit's debit.
export interface PaymentCandidate {
  id: string;
  account_name: string | null;
  amount_cents: number;
  date: string;
  description: string;
  type?: string | null;
}
