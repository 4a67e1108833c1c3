import { useRef, useState } from "react";
import { errorText } from "../ipc/invokeCommand";
import type { AppSettings, RenamePreview, TmdbSearchResult } from "../ipc/types";
import { applyChoice, searchTitle } from "./overrideCalls";
import { initialTitle, initialYear } from "./overrideFields";

export type OverrideApply = (index: number, preview: RenamePreview, tmdbId: number) => void;

/**
 * The state of one opening of the override dialog: the search fields, the results and the chosen
 * movie, and the one error text that both searching and applying report into.
 */
export function useOverrideDialog(own: RenamePreview, index: number, settings: AppSettings, onApply: OverrideApply) {
  const [title, setTitle] = useState(() => initialTitle(own));
  const [year, setYear] = useState(() => initialYear(own));
  const [results, setResults] = useState<TmdbSearchResult[]>([]);
  const [chosenId, setChosenId] = useState<number | null>(null);
  const [searching, setSearching] = useState(false);
  const [applying, setApplying] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const latestSearch = useRef(0);

  // Searches may overlap; only the latest one's answer counts, and only its end stops the flag.
  const search = async () => {
    if (title.trim() === "") return;
    const request = ++latestSearch.current;
    setSearching(true);
    setError(null);
    try {
      const found = await searchTitle(title, year);
      if (request !== latestSearch.current) return;
      setResults(found);
      setChosenId(found.length > 0 ? found[0].id : null);
    } catch (failure) {
      if (request === latestSearch.current) setError(errorText(failure));
    } finally {
      if (request === latestSearch.current) setSearching(false);
    }
  };

  const apply = async () => {
    if (chosenId === null) return;
    const tmdbId = chosenId;
    setApplying(true);
    setError(null);
    let preview: RenamePreview;
    try {
      preview = await applyChoice(own, settings, tmdbId);
    } catch (failure) {
      setError(errorText(failure));
      setApplying(false);
      return;
    }
    onApply(index, preview, tmdbId);
  };

  return { title, setTitle, year, setYear, results, chosenId, choose: setChosenId, searching, applying, error, search, apply };
}
