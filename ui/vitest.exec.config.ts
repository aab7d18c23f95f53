import { defineConfig } from 'vitest/config';

// Interface code against the real backend: each test starts `morva-exec`
// (path in MORVA_EXEC) on its own temporary data folder.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['exec-tests/**/*.test.ts'],
    testTimeout: 60000,
    hookTimeout: 60000,
  },
});
