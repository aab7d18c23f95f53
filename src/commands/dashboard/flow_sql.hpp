#pragma once
// The two sums every money-flow view shows for rows `t`: what came in, and
// what went out (expenses and transfers that reach none of the user's own
// accounts). One text, so the views never disagree on what counts.
#define MORVA_SQL_INCOME_AND_OUTFLOW_SUMS                                                   \
  "SUM(CASE WHEN t.type = 'income' THEN t.amount_cents ELSE 0 END),\n"                      \
  "       SUM(CASE WHEN t.type = 'expense' THEN t.amount_cents\n"                           \
  "                WHEN t.type = 'transfer' AND NULLIF(t.transfer_destination_account_id, " \
  "'') IS NULL\n"                                                                           \
  "                  THEN t.amount_cents\n"                                                 \
  "                ELSE 0 END)"
