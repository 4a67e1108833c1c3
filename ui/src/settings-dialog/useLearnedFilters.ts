import { useCallback, useRef, useState } from "react";
import {
  addManual,
  addProtected,
  allPatterns,
  confirmPromotion,
  rejectPromotion,
  removeFilter,
  removeProtected,
} from "../ipc/commands";
import type { PatternEntry } from "../ipc/types";

/**
 * The learned words for the life of the dialog. Every action waits for its command and then
 * fetches the words again; a failed command changes nothing and shows nothing.
 */
export function useLearnedFilters() {
  const [patterns, setPatterns] = useState<Record<string, PatternEntry>>({});
  const [newWord, setNewWord] = useState("");
  const [filtersLoading, setFiltersLoading] = useState(false);
  const latestLoad = useRef(0);

  const loadPatterns = useCallback(async () => {
    const load = ++latestLoad.current;
    setFiltersLoading(true);
    try {
      const answer = await allPatterns();
      if (load === latestLoad.current) setPatterns(answer);
    } catch {
      // The previous lists stay.
    } finally {
      if (load === latestLoad.current) setFiltersLoading(false);
    }
  }, []);

  const wordAction = (command: (word: string) => Promise<unknown>) => async (word: string) => {
    try {
      await command(word);
    } catch {
      return;
    }
    await loadPatterns();
  };

  const addWord = async () => {
    const word = newWord.trim();
    if (word === "") return;
    try {
      await addManual(word);
    } catch {
      return;
    }
    await loadPatterns();
    setNewWord("");
  };

  return {
    patterns,
    newWord,
    setNewWord,
    filtersLoading,
    loadPatterns,
    approve: wordAction(confirmPromotion),
    dismiss: wordAction(rejectPromotion),
    protect: wordAction(addProtected),
    unprotect: wordAction(removeProtected),
    remove: wordAction(removeFilter),
    addWord,
  };
}

export type LearnedFilters = ReturnType<typeof useLearnedFilters>;
