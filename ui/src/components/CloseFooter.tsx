import { Button } from "./Button";

/** The footer of a dialog whose only action is closing it. */
export function CloseFooter({ onClose }: { onClose: () => void }) {
  return (
    <Button variant="ghost" type="button" onClick={onClose}>
      Close
    </Button>
  );
}
