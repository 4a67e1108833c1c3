import { Button } from "../components/Button";
import { Input } from "../components/Input";
import { ModalDialog } from "../components/ModalDialog";
import { classNames } from "../components/classNames";
import type { AppSettings, TmdbSearchResult } from "../ipc/types";
import { ratingText } from "../lib/ratingText";
import type { PreviewEntry } from "../previews/previewEntry";
import { useOverrideDialog, type OverrideApply } from "./useOverrideDialog";
import "./TmdbOverrideDialog.css";

export interface TmdbOverrideDialogProps {
  /** The entry as it was when the dialog opened. */
  entry: PreviewEntry;
  index: number;
  settings: AppSettings;
  onApply: OverrideApply;
  onClose: () => void;
}

interface ResultRowProps {
  result: TmdbSearchResult;
  chosen: boolean;
  onChoose: () => void;
}

function ResultRow({ result, chosen, onChoose }: ResultRowProps) {
  return (
    <button
      type="button"
      className={classNames("OverrideResult", chosen && "OverrideResult--chosen")}
      aria-pressed={chosen}
      onClick={onChoose}
    >
      <span className="OverrideResult__title">{`${result.title} (${result.year})`}</span>
      <span className="OverrideResult__rating">{`★ ${ratingText(result.rating)}`}</span>
    </button>
  );
}

/** Search TMDB by title and year and put the chosen movie in place of the entry's match. */
export function TmdbOverrideDialog({ entry, index, settings, onApply, onClose }: TmdbOverrideDialogProps) {
  const dialog = useOverrideDialog(entry.preview, index, settings, onApply);

  const footer = (
    <>
      <Button variant="ghost" type="button" onClick={onClose}>
        Cancel
      </Button>
      <Button
        variant="primary"
        type="button"
        disabled={dialog.chosenId === null || dialog.applying}
        onClick={() => void dialog.apply()}
      >
        {dialog.applying ? "Applying..." : "Apply Override"}
      </Button>
    </>
  );

  return (
    <ModalDialog open onClose={onClose} title={`TMDB Override — ${entry.preview.original_name}`} width="520px" footer={footer}>
      <div className="TmdbOverride__search">
        <Input
          type="text"
          className="TmdbOverride__title"
          placeholder="Movie title..."
          autoFocus
          value={dialog.title}
          onChange={(event) => dialog.setTitle(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") void dialog.search();
          }}
        />
        <Input
          type="text"
          className="TmdbOverride__year"
          placeholder="Year"
          value={dialog.year}
          onChange={(event) => dialog.setYear(event.target.value)}
        />
        <Button variant="secondary" type="button" disabled={dialog.searching} onClick={() => void dialog.search()}>
          {dialog.searching ? "..." : "Search"}
        </Button>
      </div>
      {dialog.error !== null && <div className="TmdbOverride__error">{dialog.error}</div>}
      {dialog.results.length > 0 ? (
        <div className="TmdbOverride__results">
          {dialog.results.map((result, position) => (
            <ResultRow
              key={`${position}:${result.id}`}
              result={result}
              chosen={result.id === dialog.chosenId}
              onChoose={() => dialog.choose(result.id)}
            />
          ))}
        </div>
      ) : (
        !dialog.searching && <div className="TmdbOverride__hint">Search to find a match.</div>
      )}
    </ModalDialog>
  );
}
