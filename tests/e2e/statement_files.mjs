// Small invented statements for the import tests: OFX written here, XLSX and
// PDF through the statement-writer helper built with the tests.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export function statementFolder(tag) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `morva-${tag}-`));
}

const ofxDate = (iso) => iso.replaceAll('-', '') + '120000[-3:BRT]';

// lines: [{date, memo, amount, id}]
export function writeOfx(file, lines) {
  const body = lines
    .map(
      (l) => `<STMTTRN>
<TRNTYPE>${l.amount >= 0 ? 'CREDIT' : 'DEBIT'}
<DTPOSTED>${ofxDate(l.date)}
<TRNAMT>${l.amount.toFixed(2)}
<FITID>${l.id}
<MEMO>${l.memo}
</STMTTRN>`,
    )
    .join('\n');
  fs.writeFileSync(
    file,
    `OFXHEADER:100
DATA:OFXSGML
VERSION:102
SECURITY:NONE
ENCODING:USASCII
CHARSET:1252

<OFX>
<BANKMSGSRSV1><STMTTRNRS><STMTRS>
<CURDEF>BRL
<BANKACCTFROM><BANKID>0341<ACCTID>12345-6</BANKACCTFROM>
<BANKTRANLIST>
${body}
</BANKTRANLIST>
</STMTRS></STMTTRNRS></BANKMSGSRSV1>
</OFX>
`,
  );
  return file;
}

// kind: bank-xlsx, bank-pdf or card-xlsx.
export function writeWithHelper(kind, file, lines) {
  const helper = process.env.MORVA_STATEMENT_WRITER;
  if (!helper) throw new Error('MORVA_STATEMENT_WRITER is not set');
  execFileSync(helper, [kind, file], { input: JSON.stringify(lines) });
  return file;
}

const pad2 = (n) => String(n).padStart(2, '0');

// "YYYY-MM" of the month `delta` months from the local month of `now`.
export function monthFrom(now, delta) {
  const d = new Date(now.getFullYear(), now.getMonth() + delta, 1, 12);
  return `${d.getFullYear()}-${pad2(d.getMonth() + 1)}`;
}

const SHORT = ['jan', 'fev', 'mar', 'abr', 'mai', 'jun', 'jul', 'ago', 'set', 'out', 'nov', 'dez'];
export const shortMonth = (m) => `${SHORT[Number(m.slice(5, 7)) - 1]}/${m.slice(2, 4)}`;
