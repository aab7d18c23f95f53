import { afterEach } from 'vitest';
import { cleanup, configure } from '@testing-library/react';

// The suite shares the machine with native builds; a screen that needs a few
// renders to settle must not fail only because the machine is busy.
configure({ asyncUtilTimeout: 5000 });

afterEach(() => {
  cleanup();
  window.localStorage.clear();
});
