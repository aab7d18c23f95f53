import { Modal } from './Modal';

// A question before a delete: "Excluir" goes on, Esc or "Cancelar" stops.
export function ConfirmDialog({ text, onConfirm, onClose }: { text: string; onConfirm: () => void; onClose: () => void }) {
  return (
    <Modal title="Confirmar exclusão" onClose={onClose} testId="confirm-dialog">
      <p className="confirm-text">{text}</p>
      <footer className="modal-actions">
        <button type="button" className="ghost-button" onClick={onClose}>
          Cancelar
        </button>
        <button
          type="button"
          className="danger-button"
          onClick={() => {
            onClose();
            onConfirm();
          }}
        >
          Excluir
        </button>
      </footer>
    </Modal>
  );
}
