// The product mark: a stylised "M" over a rising line, in the accent colour.
export function ProductMark({ size = 22 }: { size?: number }) {
  return (
    <svg
      className="product-mark"
      width={size}
      height={size}
      viewBox="0 0 32 32"
      aria-hidden="true"
      focusable="false"
    >
      <rect x="1" y="1" width="30" height="30" rx="9" fill="var(--accent, #c8ff4a)" />
      <path
        d="M8 23V10l8 8 8-8v13"
        fill="none"
        stroke="#0b0d10"
        strokeWidth="3"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </svg>
  );
}
