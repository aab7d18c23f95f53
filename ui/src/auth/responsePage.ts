// The page the loopback listener answers Google's redirect with, shown in the
// sign-in window (or a browser tab) once the code has reached the program.
export const RESPONSE_HTML = `<!doctype html>
<html lang="pt-BR">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Login concluido - Morva</title>
<style>
  html, body { margin: 0; height: 100%; background: #0b0f14; color: #e8eef5;
    font-family: system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; }
  body { display: flex; align-items: center; justify-content: center; }
  .card { width: min(360px, 86vw); padding: 32px 28px; border-radius: 18px; text-align: center;
    background: #121821; border: 1px solid #1f2a36; box-shadow: 0 20px 60px rgba(0,0,0,.45); }
  .mark { width: 56px; height: 56px; margin: 0 auto 18px; }
  h1 { font-size: 20px; margin: 0 0 10px; }
  p { font-size: 14px; line-height: 1.5; color: #a9b6c4; margin: 0 0 20px; }
  button { width: 100%; padding: 11px 14px; border-radius: 10px; border: 0; font-size: 14px;
    font-weight: 600; background: #c8ff4a; color: #0b0f14; cursor: pointer; }
  button:disabled { opacity: .55; cursor: default; }
  .hint { margin: 14px 0 0; font-size: 12px; color: #7d8b99; }
</style>
</head>
<body>
<main class="card">
  <svg class="mark" viewBox="0 0 64 64" aria-hidden="true">
    <rect x="4" y="4" width="56" height="56" rx="16" fill="#121821" stroke="#c8ff4a" stroke-width="3"/>
    <path d="M18 44V20l14 14 14-14v24" fill="none" stroke="#c8ff4a" stroke-width="5" stroke-linecap="round" stroke-linejoin="round"/>
    <circle cx="32" cy="48" r="3.5" fill="#4ee3da"/>
  </svg>
  <h1>Login concluido</h1>
  <p>Volte para o Morva. Esta aba pode ser fechada com seguranca.</p>
  <button id="close" type="button" disabled>Concluindo...</button>
  <p class="hint" id="hint">Conectando ao Morva...</p>
</main>
<script>
  window.addEventListener('load', function () {
    var button = document.getElementById('close');
    var hint = document.getElementById('hint');
    button.disabled = false;
    button.textContent = 'Fechar aba';
    hint.textContent = 'Login enviado ao Morva. Volte para o aplicativo.';
    button.addEventListener('click', function () {
      try { window.close(); } catch (e) {}
      try { window.open('', '_self'); window.close(); } catch (e) {}
      setTimeout(function () {
        hint.textContent = 'Seu navegador bloqueou o fechamento automatico. Volte para o Morva e feche esta aba manualmente.';
      }, 250);
    });
  });
</script>
</body>
</html>
`;
