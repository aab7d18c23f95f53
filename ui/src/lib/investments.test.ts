import { describe, expect, it } from 'vitest';
import type { InvestmentRow } from '../services/contract';
import { investmentTotals, yieldPercent } from './investments';

const inv = (over: Partial<InvestmentRow>): InvestmentRow => ({
  id: 'x', investment_type: 'fixed_income', institution: 'B', name: 'N', status: 'active', linked_account_id: 'a',
  invested_cents: 0, current_value_cents: 0, yield_cents: 0, annual_rate_bps: null,
  start_date: '2026-01-01', maturity_date: null, liquidity: null, notes: null, linked_account_name: null,
  created_at: '2026-01-01 00:00:00', updated_at: '2026-01-01 00:00:00', ...over,
});

describe('investments', () => {
  it.each([
    [1500, 10000, '15,00'],
    [-250, 10000, '\u22122,50'],
    [100, 0, '0,00'],
    [125050, 1000000, '12,51'],
  ])('yield %s over %s is %s%%', (y, applied, want) => expect(yieldPercent(y, applied)).toBe(want));

  it('totals leave redeemed positions out and count maturities 0 to 30 days ahead', () => {
    const list = [
      inv({ invested_cents: 1000, current_value_cents: 1100, yield_cents: 100, maturity_date: '2026-01-31' }),
      inv({ invested_cents: 2000, current_value_cents: 1900, yield_cents: -100, maturity_date: '2026-02-01' }),
      inv({ invested_cents: 5000, current_value_cents: 9000, yield_cents: 4000, status: 'redeemed', maturity_date: '2026-01-02' }),
      inv({ invested_cents: 10, current_value_cents: 10, maturity_date: '2026-01-01' }),
    ];
    expect(investmentTotals(list, '2026-01-01')).toEqual({ current: 3010, invested: 3010, yieldCents: 0, maturing: 2 });
  });
});
