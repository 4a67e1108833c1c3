import type { ReactNode } from "react";
import { Button } from "../components/Button";
import { Chip } from "../components/Chip";
import { Input } from "../components/Input";
import { FilterWordRow } from "./FilterWordRow";
import { learnedLists } from "./learnedLists";
import type { LearnedFilters } from "./useLearnedFilters";
import "./LearnedFiltersTab.css";

function Section({ heading, text, children }: { heading: string; text: string; children: ReactNode }) {
  return (
    <section className="LearnedFiltersTab__section" aria-label={heading}>
      <h3 className="LearnedFiltersTab__heading">{heading}</h3>
      <p className="LearnedFiltersTab__text">{text}</p>
      {children}
    </section>
  );
}

export function LearnedFiltersTab({ filters }: { filters: LearnedFilters }) {
  if (filters.filtersLoading) {
    return (
      <div className="LearnedFiltersTab">
        <div className="LearnedFiltersTab__loading">Loading...</div>
      </div>
    );
  }

  const { pending, active, protectedWords } = learnedLists(filters.patterns);
  const canAdd = filters.newWord.trim() !== "";

  return (
    <div className="LearnedFiltersTab">
      {pending.length > 0 && (
        <Section
          heading={`Pending Review (${pending.length})`}
          text="Words detected in filenames that aren't yet active filters."
        >
          {pending.map(([word, entry]) => (
            <FilterWordRow key={word} word={word} count={entry.count}>
              <Button variant="success" size="sm" type="button" onClick={() => filters.approve(word)}>
                Approve
              </Button>
              <Button variant="danger" size="sm" type="button" onClick={() => filters.dismiss(word)}>
                Dismiss
              </Button>
            </FilterWordRow>
          ))}
        </Section>
      )}

      <Section
        heading={`Active Filters (${active.length})`}
        text="These tokens are stripped from filenames before renaming."
      >
        <div className="LearnedFiltersTab__add">
          <Input
            type="text"
            className="LearnedFiltersTab__addInput"
            aria-label="Add a word"
            placeholder="Add a word..."
            value={filters.newWord}
            onChange={(event) => filters.setNewWord(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter" && canAdd) void filters.addWord();
            }}
          />
          <Button variant="success" size="sm" type="button" disabled={!canAdd} onClick={() => void filters.addWord()}>
            Add
          </Button>
        </div>
        {active.map(([word, entry]) => (
          <FilterWordRow key={word} word={word} count={entry.count}>
            <Button
              variant="ghost"
              size="sm"
              type="button"
              title="Protect (never strip)"
              onClick={() => filters.protect(word)}
            >
              Protect
            </Button>
            <Button variant="danger" size="sm" type="button" onClick={() => filters.remove(word)}>
              Remove
            </Button>
          </FilterWordRow>
        ))}
      </Section>

      {protectedWords.length > 0 && (
        <Section
          heading={`Protected (${protectedWords.length})`}
          text="These words are never stripped, even if they appear in filenames."
        >
          {protectedWords.map(([word]) => (
            <FilterWordRow key={word} word={word}>
              <Chip color="accent" size="sm">
                protected
              </Chip>
              <Button variant="ghost" size="sm" type="button" onClick={() => filters.unprotect(word)}>
                Unprotect
              </Button>
            </FilterWordRow>
          ))}
        </Section>
      )}
    </div>
  );
}
