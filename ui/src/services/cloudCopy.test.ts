import { afterEach, describe, expect, it } from 'vitest';
import { createFakeBridge } from '../test/fakeBridge';
import { createRecordingCloudCopy, installCloudCopy, uploadCardRecords } from './cloudCopy';
import { installServices, selectServices } from './index';
import { readSettings } from './settings';

function withBridge() {
  const bridge = createFakeBridge({
    get_card_invoices: () => [{ id: 'i1' }, { id: 'i2' }],
    get_card_transactions: () => [{ id: 'p1' }, { id: 'p1' }],
  });
  installServices(selectServices(readSettings({}), {}, bridge));
  return bridge;
}

afterEach(() => {
  installCloudCopy(createRecordingCloudCopy());
});

describe("a card's records", () => {
  it('go up as every invoice and every purchase of the card, each once', async () => {
    const bridge = withBridge();
    const copy = installCloudCopy(createRecordingCloudCopy()) as ReturnType<typeof createRecordingCloudCopy>;
    await uploadCardRecords('c1');
    expect(bridge.calls.map((c) => c.args)).toEqual([{ cardId: 'c1' }, { cardId: 'c1', referenceMonth: null }]);
    expect(copy.requests.map((r) => `${r.collection}/${r.id}`)).toEqual([
      'card_invoices/i1',
      'card_invoices/i2',
      'card_transactions/p1',
    ]);
  });

  it('are not even read while synchronisation is off', async () => {
    const bridge = withBridge();
    installCloudCopy({ ...createRecordingCloudCopy(), syncEnabled: () => false });
    await uploadCardRecords('c1');
    expect(bridge.calls).toEqual([]);
  });
});
