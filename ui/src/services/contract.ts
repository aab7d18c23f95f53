// The commands the backend serves: what each takes and what it answers,
// and the records they carry. Written by morva-contract from the
// backend's command table and record field tables; do not edit. After
// adding or changing a command or a record, run
//   cmake --build build --target contract
// Integers and decimals are both `number`; a record's key marked `?` may be
// left out when sending it.

// A command that takes no arguments.
export type NoArgs = Record<string, never>;

export interface Account {
  id: string;
  name: string;
  type: string;
  balance_cents: number;
  balance: number;
  account_subtype: string;
  parent_account_id: string | null;
  counts_as_patrimony: boolean;
  color: string;
  icon: string | null;
  is_active: boolean;
  created_at: string;
  updated_at: string;
  bank_slug: string | null;
  balance_reference_cents: number | null;
  balance_reference_date: string | null;
  card_id: string | null;
  card_last_four: string | null;
  card_brand: string | null;
  credit_limit_cents: number | null;
  closing_day: number | null;
  due_day: number | null;
  linked_account_id: string | null;
  current_invoice_total_cents: number | null;
  current_invoice_status: string | null;
  current_invoice_id: string | null;
}

export interface AccountTimeline {
  id: string;
  name: string;
  account_type: string;
  bank_slug: string | null;
  balance: number;
  parent_account_id: string | null;
  account_subtype: string;
  counts_as_patrimony: boolean;
  currency: string;
  monthly: MonthlyFlow[];
}

export interface BudgetCategoryInput {
  product: string;
  category_id: string;
}

export interface BudgetCategorySpend {
  product: string;
  category_id: string;
  category_name: string;
  category_color: string;
  spent_cents: number;
}

export interface BudgetSummary {
  month: string;
  total_budget_cents: number;
  total_spent_cents: number;
  total_remaining_cents: number;
  used_percent: number;
  over_budget_count: number;
  near_limit_count: number;
  healthy_count: number;
}

export interface BudgetWithProgress {
  id: string;
  name: string;
  month: string;
  amount_cents: number;
  spent_cents: number;
  remaining_cents: number;
  used_percent: number;
  status: string;
  alert_threshold: number;
  notes: string | null;
  categories: BudgetCategorySpend[];
  created_at: string;
  updated_at: string;
}

export interface BudgetsOfMonth {
  month: string;
  summary: BudgetSummary;
  budgets: BudgetWithProgress[];
}

export interface Card {
  id: string;
  name: string;
  last_four: string | null;
  brand: string;
  color: string;
  credit_limit_cents: number;
  closing_day: number;
  due_day: number;
  created_at: string;
  current_invoice_total_cents: number | null;
  current_invoice_status: string | null;
  current_invoice_id: string | null;
  linked_account_id: string | null;
  bank_slug: string | null;
  credit_account_id: string | null;
  credit_card_account_id: string | null;
}

export interface CardImportResult {
  inserted: number;
  skipped: number;
  reconciled: number;
  future_installments_created: number;
}

export interface CardImportRow {
  description: string;
  category: string;
  amount_cents: number;
  date: string;
  fitid?: string | null;
  installment_current: number;
  installment_total: number;
  target_invoice_month: string;
  account_id?: string | null;
}

export interface CardInvoice {
  id: string;
  card_id: string;
  reference_month: string;
  status: string;
  total_cents: number;
  paid_cents: number;
  due_date: string;
  closed_at: string | null;
  paid_at: string | null;
  created_at: string;
  card_name: string | null;
  card_color: string | null;
  amount_paid_cents: number | null;
  advance_payment_cents: number | null;
}

export interface CardInvoiceMetrics {
  invoice_total_cents: number;
  reconciled_cents: number;
  pending_cents: number;
  fixed_expenses_cents: number;
  future_installments_cents: number;
  closing_day: number;
  due_day: number;
  due_date: string;
  status: string;
  reference_month: string;
  previous_invoice_total_cents: number;
  previous_invoice_status: string;
  credit_limit_cents: number;
  used_cents: number;
  committed_future_cents: number;
  available_cents: number;
  gross_expenses_cents: number;
  credits_cents: number;
  invoice_used_cents: number;
  installments_used_cents: number;
  other_invoices_used_cents: number;
}

export interface CardStatementRow {
  date: string;
  description: string;
  amount_cents: number;
  installment_current: number;
  installment_total: number;
  is_credit: boolean;
}

export interface CardTransaction {
  id: string;
  card_id: string;
  invoice_id: string | null;
  description: string;
  category: string;
  amount_cents: number;
  date: string;
  installment_current: number;
  installment_total: number;
  installment_group_id: string | null;
  fitid: string | null;
  notes: string | null;
  status: string;
  created_at: string;
}

export interface CardsMetrics {
  total_limit_cents: number;
  total_current_invoice_cents: number;
  total_used_cents: number;
  total_available_cents: number;
  total_pending_cents: number;
  total_reconciled_cents: number;
  total_future_installments_cents: number;
  cards_count: number;
  reference_month: string;
}

export interface CashFlowPoint {
  date: string;
  income: number;
  expense: number;
  balance: number;
}

export interface Category {
  id: string;
  name: string;
  color: string;
  type: string;
  product: string;
  parent_id: string | null;
}

export interface CategoryExpense {
  category_id: string;
  category_name: string;
  color: string;
  total: number;
  percentage: number;
}

export interface CategoryInput {
  name: string;
  color: string;
  type: string;
  product: string;
  parent_id?: string | null;
}

export interface ConciliationRowInput {
  fitid: string;
  date: string;
  amount: number;
  description: string;
}

export interface ConvertTransactionToRecurrentInput {
  id: string;
  category_id?: string | null;
  type: string;
  amount: number;
  date: string;
  description: string;
  recurrence_type: string;
  recurrence_frequency?: string | null;
  recurrence_interval?: number | null;
  recurrence_count?: number | null;
  recurrence_adjust_weekend?: boolean | null;
  transfer_destination_account_id?: string | null;
}

export interface CreateAccountInput {
  name: string;
  type: string;
  balance_cents: number;
  color: string;
  icon?: string | null;
  bank_slug?: string | null;
  balance_reference_cents?: number | null;
  balance_reference_date?: string | null;
}

export interface CreateBudgetInput {
  name: string;
  month: string;
  amount_cents: number;
  alert_threshold?: number | null;
  notes?: string | null;
  categories: BudgetCategoryInput[];
}

export interface CreateCardInput {
  name: string;
  last_four?: string | null;
  brand: string;
  color: string;
  credit_limit_cents: number;
  closing_day: number;
  due_day: number;
  linked_account_id?: string | null;
  bank_slug?: string | null;
  credit_account_id?: string | null;
}

export interface CreateCardTransactionInput {
  card_id: string;
  description: string;
  category: string;
  amount_cents: number;
  date: string;
  installment_current?: number;
  installment_total?: number;
  notes?: string | null;
  fitid?: string | null;
  target_invoice_month?: string | null;
  status?: string | null;
  recurrence_months?: number | null;
}

export interface CreateInvestmentInput {
  investment_type: string;
  institution: string;
  name: string;
  linked_account_id: string;
  invested_cents: number;
  current_value_cents?: number | null;
  annual_rate_bps?: number | null;
  start_date: string;
  maturity_date?: string | null;
  liquidity?: string | null;
  notes?: string | null;
}

export interface CreateInvoicePaymentResult {
  success: boolean;
  transfer_group: string;
  tx_in_id: string;
  tx_out_id: string;
}

export interface CreateLoanInput {
  operation_type: string;
  creditor: string;
  description: string;
  contract_number?: string | null;
  linked_account_id: string;
  principal_cents: number;
  total_financed_cents: number;
  installment_count: number;
  amortization_method?: string | null;
  current_installment?: number | null;
  first_due_date: string;
  interest_rate_monthly_bps?: number | null;
  cet_annual_bps?: number | null;
  iof_cents?: number | null;
  fees_cents?: number | null;
  notes?: string | null;
}

export interface CreateTransactionInput {
  account_id: string;
  transaction_type: string;
  amount_cents: number;
  description: string;
  category: string;
  date: string;
  notes?: string | null;
  transfer_destination_account_id?: string | null;
  reconcile_transaction_id?: string | null;
  status?: string;
}

export interface CreateUsuarioInput {
  nome: string;
  nascimento: string;
  celular: string;
  email: string;
  foto?: string | null;
}

export interface DailyBalance {
  date: string;
  balance: number;
}

export interface DashboardSummary {
  total_balance: number;
  patrimony: number;
  month_income: number;
  month_expense: number;
  net_month: number;
}

export interface DuplicateFlag {
  fitid: string;
  is_duplicate: boolean;
}

export interface FilteredTransaction {
  id: string;
  account_id: string;
  account_name: string;
  account_bank_slug: string | null;
  category_id: string;
  category_name: string;
  category_color: string;
  type: string;
  amount: number;
  date: string;
  description: string;
  notes: string | null;
  transfer_destination_account_id: string | null;
  transfer_link_id: string | null;
  transfer_role: string | null;
  transfer_kind: string | null;
  recurrence_group_id: string | null;
  recurrence_type: string | null;
  status: string;
  running_balance: number;
  display_order_key: string;
}

export interface FilteredTransactionsPage {
  items: FilteredTransaction[];
  total: number;
  page: number;
  total_pages: number;
  opening_balance: number;
}

export interface GoogleTokenRequest {
  code: string;
  client_id: string;
  client_secret: string;
  redirect_uri: string;
  code_verifier?: string | null;
}

export interface GoogleTokenResponse {
  access_token: string | null;
  id_token: string | null;
  error: string | null;
  error_description: string | null;
}

export interface ImportRow {
  account_id: string;
  category_id?: string | null;
  type: string;
  amount: number;
  date: string;
  description: string;
  fitid: string;
  status?: string | null;
  transfer_destination_account_id?: string | null;
  reconcile_transaction_id?: string | null;
}

export interface InstallmentPurchase {
  group_id: string;
  description: string;
  category: string;
  installment_total: number;
  installment_current_min: number;
  installments_remaining: number;
  amount_per_installment_cents: number;
  total_purchase_cents: number;
  total_paid_cents: number;
  remaining_balance_cents: number;
  first_date: string;
  last_date: string;
  card_id: string;
}

export interface InvestmentRow {
  id: string;
  investment_type: string;
  institution: string;
  name: string;
  linked_account_id: string;
  linked_account_name: string | null;
  invested_cents: number;
  current_value_cents: number;
  yield_cents: number;
  annual_rate_bps: number | null;
  start_date: string;
  maturity_date: string | null;
  liquidity: string | null;
  status: string;
  notes: string | null;
  created_at: string;
  updated_at: string;
}

export interface InvoicePaymentCandidate {
  id: string;
  account_id: string;
  account_name: string | null;
  amount_cents: number;
  date: string;
  description: string;
  category: string;
  status: string | null;
}

export interface InvoicePaymentEntry {
  id: string;
  invoice_id: string;
  account_id: string;
  account_name: string;
  amount_cents: number;
  paid_at: string;
  notes: string | null;
}

export interface InvoicePaymentRecord {
  id: string;
  invoice_id: string;
  account_id: string;
  amount_cents: number;
  payment_date: string;
  is_paid: boolean;
  transaction_id: string | null;
  updated_at: string;
  created_at: string;
}

export interface LinkInvoicePaymentResult {
  paired_tx_id: string;
  success: boolean;
  transfer_group: string;
}

export interface LoanInstallmentRow {
  id: string;
  loan_id: string;
  installment_no: number;
  due_date: string;
  amount_cents: number;
  principal_cents: number;
  interest_cents: number;
  status: string;
  paid_at: string | null;
  transaction_id: string | null;
}

export interface LoanRow {
  id: string;
  operation_type: string;
  creditor: string;
  description: string;
  contract_number: string | null;
  linked_account_id: string;
  linked_account_name: string | null;
  principal_cents: number;
  total_financed_cents: number;
  installment_count: number;
  amortization_method: string;
  interest_rate_monthly_bps: number | null;
  cet_annual_bps: number | null;
  iof_cents: number;
  fees_cents: number;
  first_due_date: string;
  status: string;
  notes: string | null;
  created_at: string;
  paid_cents: number;
  pending_cents: number;
  next_due_date: string | null;
}

export interface MonthlyFlow {
  month: string;
  income: number;
  expense: number;
}

export interface NotificationEvent {
  id: string;
  source_key: string;
  source_type: string;
  source_id: string;
  kind: string;
  title: string;
  body: string;
  amount_cents: number | null;
  due_date: string;
  severity: string;
  status: string;
  read_at: string | null;
  dismissed_at: string | null;
  snoozed_until: string | null;
  delivered_at: string | null;
  created_at: string;
  updated_at: string;
}

export interface NotificationFeed {
  events: NotificationEvent[];
  unread_count: number;
  native_candidates: NotificationEvent[];
}

export interface NotificationPreferences {
  enabled: boolean;
  notify_due_day: boolean;
  notify_upcoming_expenses: boolean;
  notify_upcoming_income: boolean;
  notify_card_invoices: boolean;
  notify_loans: boolean;
  notify_budgets: boolean;
  smart_notifications: boolean;
  quiet_hours_start: string;
  quiet_hours_end: string;
  advance_days_expense: number;
  advance_days_income: number;
  max_native_per_day: number;
}

export interface OfxImportResult {
  inserted: number;
  skipped: number;
  inserted_ids: string[];
}

export interface OfxTransaction {
  fitid: string;
  date: string;
  amount: number;
  memo: string;
  trntype: string;
  status: string | null;
  acctid: string;
  problem: string | null;
}

export interface PayInvoiceInput {
  invoice_id: string;
  account_id: string;
  amount_cents: number;
  notes?: string | null;
}

export interface RecurrentTransactionInput {
  account_id: string;
  category_id?: string | null;
  type: string;
  amount: number;
  date: string;
  description: string;
  recurrence_type: string;
  recurrence_frequency?: string | null;
  recurrence_interval?: number | null;
  recurrence_count?: number | null;
  recurrence_adjust_weekend?: boolean | null;
  transfer_destination_account_id?: string | null;
  status?: string;
}

export interface SicrediStatement {
  metadata: StatementMetadata;
  account_holder: StatementAccountHolder | null;
  account: StatementAccount | null;
  balances: StatementBalances;
  transactions: StatementTransaction[];
  future_transactions: StatementTransaction[];
  daily_balances: DailyBalance[];
}

export interface StatementAccount {
  cooperative: string;
  account_number: string;
}

export interface StatementAccountHolder {
  name: string;
  document_type: string;
  document_number: string;
}

export interface StatementBalances {
  account_balance: number | null;
  blocked_balance: number | null;
  pending_balance: number | null;
  judicial_block: number | null;
  previous_balance: number | null;
}

export interface StatementMetadata {
  bank: string;
  source: string;
  document_type: string;
  layout_version: string;
  emitted_at: string | null;
  period_start: string | null;
  period_end: string | null;
  period_days: number | null;
}

export interface StatementTransaction {
  date: string;
  description: string;
  amount: number;
  type: string;
  method: string | null;
  category_hint: string | null;
  operation: string | null;
  counterparty_document: string | null;
  counterparty_name: string | null;
  raw_amount: string;
  raw_description: string;
  fitid: string;
}

export interface SyncedAccountInput {
  id: string;
  name: string;
  type: string;
  balance_cents?: number | null;
  color?: string | null;
  icon?: string | null;
  is_active?: boolean | null;
  created_at?: string | null;
  updated_at?: string | null;
  bank_slug?: string | null;
  balance_reference_cents?: number | null;
  balance_reference_date?: string | null;
  card_id?: string | null;
  card_last_four?: string | null;
  card_brand?: string | null;
  credit_limit_cents?: number | null;
  closing_day?: number | null;
  due_day?: number | null;
  linked_account_id?: string | null;
}

export interface SyncedCardInput {
  id: string;
  name: string;
  last_four?: string | null;
  brand?: string | null;
  color?: string | null;
  credit_limit_cents?: number | null;
  closing_day?: number | null;
  due_day?: number | null;
  created_at?: string | null;
  linked_account_id?: string | null;
  bank_slug?: string | null;
  credit_account_id?: string | null;
  credit_card_account_id?: string | null;
}

export interface SyncedCardInvoiceInput {
  id: string;
  card_id: string;
  reference_month: string;
  status?: string | null;
  total_cents?: number | null;
  due_date?: string | null;
  closed_at?: string | null;
  paid_at?: string | null;
  created_at?: string | null;
}

export interface SyncedCardTransactionInput {
  id: string;
  card_id: string;
  invoice_id?: string | null;
  description?: string | null;
  category?: string | null;
  amount_cents?: number | null;
  date?: string | null;
  installment_current?: number | null;
  installment_total?: number | null;
  installment_group_id?: string | null;
  fitid?: string | null;
  notes?: string | null;
  status?: string | null;
  created_at?: string | null;
}

export interface SyncedCategoryInput {
  id: string;
  name: string;
  type?: string | null;
  color?: string | null;
  icon?: string | null;
  product?: string | null;
  parent_id?: string | null;
}

export interface SyncedTransactionInput {
  id: string;
  account_id: string;
  category_id?: string | null;
  category?: string | null;
  transaction_type?: string | null;
  type?: string | null;
  amount_cents?: number | null;
  amount?: number | null;
  description?: string | null;
  date?: string | null;
  notes?: string | null;
  created_at?: string | null;
  recurrence_type?: string | null;
  recurrence_interval?: number | null;
  recurrence_count?: number | null;
  recurrence_current?: number | null;
  recurrence_group_id?: string | null;
  status?: string | null;
  transfer_destination_account_id?: string | null;
  transfer_link_id?: string | null;
  transfer_role?: string | null;
}

export interface Transaction {
  id: string;
  account_id: string;
  transaction_type: string;
  amount_cents: number;
  description: string;
  category: string;
  date: string;
  notes: string | null;
  created_at: string;
  account_name: string | null;
  account_color: string | null;
  recurrence_type: string | null;
  recurrence_interval: number | null;
  recurrence_count: number | null;
  recurrence_current: number | null;
  recurrence_group_id: string | null;
  status: string | null;
  transfer_destination_account_id: string | null;
  transfer_link_id: string | null;
  transfer_role: string | null;
  display_order_key: string;
}

export interface TransferCandidate {
  id: string;
  account_id: string;
  account_name: string | null;
  type: string;
  amount_cents: number;
  date: string;
  description: string;
  status: string | null;
  transfer_role: string | null;
}

export interface UpdateAccountBalanceReferenceInput {
  id: string;
  balance_reference_cents: number;
  balance_reference_date: string;
}

export interface UpdateAccountInput {
  id: string;
  name: string;
  color: string;
  bank_slug?: string | null;
  type?: string | null;
  account_subtype?: string | null;
}

export interface UpdateBudgetInput {
  id: string;
  name: string;
  month: string;
  amount_cents: number;
  alert_threshold?: number | null;
  notes?: string | null;
  categories: BudgetCategoryInput[];
}

export interface UpdateCardInput {
  id: string;
  name: string;
  last_four?: string | null;
  brand: string;
  color: string;
  credit_limit_cents: number;
  closing_day: number;
  due_day: number;
  linked_account_id?: string | null;
  bank_slug?: string | null;
  credit_account_id?: string | null;
}

export interface UpdateCardTransactionInput {
  id: string;
  description: string;
  category: string;
  amount_cents: number;
  date: string;
  notes?: string | null;
  scope: string;
  status?: string | null;
  target_invoice_month?: string | null;
  anticipate_installments?: boolean | null;
}

export interface UpdateCategoryInput {
  id: string;
  name: string;
  color: string;
  type: string;
  parent_id?: string | null;
}

export interface UpdateInvestmentValueInput {
  id: string;
  current_value_cents: number;
  status?: string | null;
}

export interface UpdateNotificationPreferencesInput {
  enabled?: boolean | null;
  notify_due_day?: boolean | null;
  notify_upcoming_expenses?: boolean | null;
  notify_upcoming_income?: boolean | null;
  notify_card_invoices?: boolean | null;
  notify_loans?: boolean | null;
  notify_budgets?: boolean | null;
  smart_notifications?: boolean | null;
  quiet_hours_start?: string | null;
  quiet_hours_end?: string | null;
  advance_days_expense?: number | null;
  advance_days_income?: number | null;
  max_native_per_day?: number | null;
}

export interface UpdateRecurrentTransactionInput {
  id: string;
  group_id: string;
  mode: string;
  account_id: string;
  category_id?: string | null;
  type: string;
  amount: number;
  date: string;
  description: string;
  recurrence_adjust_weekend?: boolean | null;
  transfer_destination_account_id?: string | null;
  status?: string;
}

export interface UpdateTransactionInput {
  id: string;
  account_id: string;
  category_id?: string | null;
  type: string;
  amount: number;
  date: string;
  description: string;
  transfer_destination_account_id?: string | null;
  status?: string;
}

export interface UpdateUsuarioInput {
  nome: string;
  nascimento: string;
  celular: string;
  email: string;
  foto?: string | null;
}

export interface UpsertAccountPayload {
  id: string;
  name: string;
  type: string;
  balance_cents?: number | null;
  color?: string | null;
  icon?: string | null;
  is_active?: boolean | null;
  created_at?: string | null;
  updated_at?: string | null;
  bank_slug?: string | null;
  balance_reference_cents?: number | null;
  balance_reference_date?: string | null;
  parent_account_id?: string | null;
  counts_as_patrimony?: number | null;
}

export interface UpsertInvoicePaymentPayload {
  id: string;
  invoice_id: string;
  account_id: string;
  amount_cents?: number | null;
  payment_date?: string | null;
  is_paid?: number | null;
  transaction_id?: string | null;
  updated_at?: string | null;
  created_at?: string | null;
}

export interface UpsertTransactionPayload {
  id: string;
  account_id: string;
  type?: string | null;
  amount_cents?: number | null;
  description?: string | null;
  category?: string | null;
  date?: string | null;
  notes?: string | null;
  created_at?: string | null;
  updated_at?: string | null;
  fitid?: string | null;
  status?: string | null;
  recurrence_type?: string | null;
  recurrence_interval?: number | null;
  recurrence_count?: number | null;
  recurrence_current?: number | null;
  recurrence_group_id?: string | null;
  transfer_destination_account_id?: string | null;
  transfer_link_id?: string | null;
  transfer_role?: string | null;
  transfer_kind?: string | null;
  is_invoice_payment?: number | null;
  invoice_payment_id?: string | null;
}

export interface Usuario {
  id: number;
  nome: string;
  nascimento: string;
  celular: string;
  email: string;
  foto: string | null;
  data_cadastro: string;
  primeiro_acesso: boolean;
  email_enviado: boolean;
}

export interface Commands {
  apply_synced_account: { args: { input: SyncedAccountInput }; result: null };
  apply_synced_card: { args: { input: SyncedCardInput }; result: null };
  apply_synced_card_invoice: { args: { input: SyncedCardInvoiceInput }; result: null };
  apply_synced_card_transaction: { args: { input: SyncedCardTransactionInput }; result: null };
  apply_synced_category: { args: { input: SyncedCategoryInput }; result: null };
  apply_synced_delete: { args: { collection: string; id: string }; result: null };
  apply_synced_transaction: { args: { input: SyncedTransactionInput }; result: null };
  cancel_google_oauth_server: { args: { port: number }; result: null };
  close_and_schedule_invoice: { args: { invoiceId: string; paymentDate: string }; result: null };
  close_invoice: { args: { invoiceId: string }; result: CardInvoice };
  conciliate_card_transactions: { args: { cardId: string; transactions: CardImportRow[] }; result: DuplicateFlag[] };
  conciliate_ofx_transactions: { args: { accountId: string; transactions: ConciliationRowInput[] }; result: DuplicateFlag[] };
  convert_transaction_to_recurrent: { args: { input: ConvertTransactionToRecurrentInput }; result: number };
  create_account: { args: { input: CreateAccountInput }; result: Account };
  create_budget: { args: { input: CreateBudgetInput }; result: BudgetWithProgress };
  create_card: { args: { input: CreateCardInput }; result: Card };
  create_card_transaction: { args: { input: CreateCardTransactionInput }; result: string[] };
  create_card_transactions_batch: { args: { inputs: CreateCardTransactionInput[] }; result: null };
  create_category: { args: { input: CategoryInput }; result: Category };
  create_investment: { args: { input: CreateInvestmentInput }; result: InvestmentRow };
  create_invoice_payment: { args: { invoiceId: string; accountId: string; creditAccountId?: string | null; amountCents: number; date: string }; result: CreateInvoicePaymentResult };
  create_loan: { args: { input: CreateLoanInput }; result: LoanRow };
  create_sub_account: { args: { parentId: string; name: string; accountSubtype: string; bankSlug?: string | null; initialBalance: number; color?: string | null }; result: Account };
  create_transaction: { args: { input: CreateTransactionInput }; result: Transaction };
  create_transaction_recurrent: { args: { input: RecurrentTransactionInput }; result: Transaction[] };
  create_usuario: { args: { input: CreateUsuarioInput }; result: Usuario };
  delete_account: { args: { id: string }; result: null };
  delete_budget: { args: { id: string }; result: null };
  delete_card: { args: { id: string }; result: null };
  delete_card_transaction: { args: { id: string }; result: null };
  delete_card_transaction_scope: { args: { id: string; scope: string }; result: null };
  delete_category: { args: { id: string }; result: null };
  delete_investment: { args: { investmentId: string }; result: null };
  delete_invoice_payment: { args: { id: string }; result: null };
  delete_loan: { args: { loanId: string }; result: null };
  delete_local_account_data: { args: NoArgs; result: null };
  delete_transaction: { args: { id: string }; result: null };
  delete_transaction_group: { args: { id: string; groupId: string; mode: string }; result: number };
  dismiss_invoice: { args: { invoiceId: string }; result: null };
  dismiss_notification: { args: { id: string }; result: null };
  exchange_google_oauth_code: { args: { input: GoogleTokenRequest }; result: GoogleTokenResponse };
  fix_invoice_due_dates: { args: NoArgs; result: number };
  get_accounts: { args: NoArgs; result: Account[] };
  get_accounts_with_timeline: { args: NoArgs; result: AccountTimeline[] };
  get_all_card_invoices: { args: NoArgs; result: CardInvoice[] };
  get_all_card_transactions: { args: NoArgs; result: CardTransaction[] };
  get_all_cards_metrics: { args: NoArgs; result: CardsMetrics };
  get_all_invoice_payments: { args: NoArgs; result: InvoicePaymentRecord[] };
  get_budgets: { args: { month: string }; result: BudgetsOfMonth };
  get_card_installment_group: { args: { groupId: string }; result: CardTransaction[] };
  get_card_invoice_metrics: { args: { cardId: string; referenceMonth: string }; result: CardInvoiceMetrics };
  get_card_invoices: { args: { cardId: string }; result: CardInvoice[] };
  get_card_transactions: { args: { cardId: string; referenceMonth?: string | null }; result: CardTransaction[] };
  get_cards: { args: NoArgs; result: Card[] };
  get_cash_flow: { args: { days?: number | null; dateFrom?: string | null; dateTo?: string | null }; result: CashFlowPoint[] };
  get_categories_list: { args: { product?: string | null }; result: Category[] };
  get_category_expenses: { args: { dateFrom?: string | null; dateTo?: string | null }; result: CategoryExpense[] };
  get_dashboard_summary: { args: { dateFrom?: string | null; dateTo?: string | null }; result: DashboardSummary };
  get_installment_purchases: { args: { cardId: string }; result: InstallmentPurchase[] };
  get_investments: { args: NoArgs; result: InvestmentRow[] };
  get_invoice_payments: { args: { invoiceId: string }; result: InvoicePaymentEntry[] };
  get_linked_transactions: { args: { id: string }; result: Transaction[] };
  get_loan_installments: { args: { loanId: string }; result: LoanInstallmentRow[] };
  get_loans: { args: NoArgs; result: LoanRow[] };
  get_notification_preferences: { args: NoArgs; result: NotificationPreferences };
  get_notifications: { args: NoArgs; result: NotificationFeed };
  get_or_create_invoice: { args: { cardId: string; referenceMonth: string }; result: CardInvoice };
  get_transactions: { args: { limit?: number | null; offset?: number | null }; result: Transaction[] };
  get_transactions_by_ids: { args: { ids: string[] }; result: Transaction[] };
  get_transactions_count: { args: NoArgs; result: number };
  get_transactions_filtered: { args: { accountId?: string | null; categoryId?: string | null; period: string; dateFrom?: string | null; dateTo?: string | null; search?: string | null; page: number; pageSize: number }; result: FilteredTransactionsPage };
  get_usuario: { args: NoArgs; result: Usuario | null };
  import_card_transactions: { args: { cardId: string; referenceMonth: string; transactions: CardImportRow[] }; result: CardImportResult };
  import_ofx_transactions: { args: { transactions: ImportRow[] }; result: OfxImportResult };
  link_card_credit_payment: { args: { cardTransactionId: string; transactionId?: string | null; accountId?: string | null; date?: string | null }; result: Transaction };
  link_invoice_payment: { args: { transactionId: string; invoiceId: string; creditAccountId?: string | null }; result: LinkInvoicePaymentResult };
  list_invoice_payment_candidates: { args: { invoiceId: string; accountId?: string | null; amountCents?: number | null }; result: InvoicePaymentCandidate[] };
  list_transfer_candidates: { args: { accountId: string; amountCents: number; date?: string | null; excludeId?: string | null }; result: TransferCandidate[] };
  marcar_email_enviado: { args: NoArgs; result: null };
  mark_notification_delivered: { args: { id: string }; result: null };
  mark_notification_read: { args: { id: string }; result: null };
  parse_bank_statement: { args: { path: string }; result: OfxTransaction[] };
  parse_ofx: { args: { path: string }; result: OfxTransaction[] };
  parse_sicredi_x_pdf: { args: { path: string }; result: SicrediStatement };
  parse_sicredi_xls: { args: { path: string }; result: CardStatementRow[] };
  pay_invoice: { args: { input: PayInvoiceInput }; result: CardInvoice };
  pay_loan_installment: { args: { installmentId: string }; result: null };
  reconcile_invoice_payment_transaction: { args: { invoiceId: string; transactionId: string }; result: null };
  reopen_invoice: { args: { invoiceId: string }; result: CardInvoice };
  run_notification_scan: { args: NoArgs; result: NotificationFeed };
  snooze_notification: { args: { id: string; hours: number }; result: null };
  start_google_oauth_server: { args: { responseHtml: string; ports: number[]; expectedState?: string | null }; result: number };
  toggle_card_transaction_reconciliation: { args: { id: string }; result: string };
  update_account: { args: { input: UpdateAccountInput }; result: Account };
  update_account_balance_reference: { args: { input: UpdateAccountBalanceReferenceInput }; result: Account };
  update_budget: { args: { input: UpdateBudgetInput }; result: BudgetWithProgress };
  update_card: { args: { input: UpdateCardInput }; result: Card };
  update_card_transaction: { args: { input: UpdateCardTransactionInput }; result: null };
  update_card_transaction_status: { args: { id: string; status: string }; result: null };
  update_category: { args: { input: UpdateCategoryInput }; result: Category };
  update_investment_value: { args: { input: UpdateInvestmentValueInput }; result: InvestmentRow };
  update_notification_preferences: { args: { input: UpdateNotificationPreferencesInput }; result: NotificationPreferences };
  update_recurrent_transaction: { args: { input: UpdateRecurrentTransactionInput }; result: number };
  update_transaction: { args: { input: UpdateTransactionInput }; result: boolean };
  update_transactions_status_batch: { args: { ids: string[]; status: string }; result: number };
  update_usuario: { args: { input: UpdateUsuarioInput }; result: Usuario };
  upsert_account: { args: { payload: UpsertAccountPayload }; result: null };
  upsert_invoice_payment: { args: { payload: UpsertInvoicePaymentPayload }; result: null };
  upsert_transaction: { args: { payload: UpsertTransactionPayload }; result: null };
}
