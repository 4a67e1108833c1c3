import { Search } from "lucide-react";
import { Chip, type ChipColor } from "../components/Chip";
import { ToggleSwitch } from "../components/ToggleSwitch";
import type { EntryStatus } from "../previews/previewEntry";
import type { EntryFilter } from "./model";
import "./FilterBar.css";

const FILTER_CHIPS: { filter: EntryFilter; label: string; color: ChipColor }[] = [
  { filter: "all", label: "All", color: "accent" },
  { filter: "found", label: "Found", color: "success" },
  { filter: "not_found", label: "Not Found", color: "danger" },
  { filter: "skipped", label: "Skipped", color: "warning" },
];

export interface FilterBarProps {
  filter: EntryFilter;
  total: number;
  counts: Record<EntryStatus, number>;
  search: string;
  dryRun: boolean;
  onFilter: (filter: EntryFilter) => void;
  onSearch: (search: string) => void;
  onDryRun: (dryRun: boolean) => void;
}

export function FilterBar({ filter, total, counts, search, dryRun, onFilter, onSearch, onDryRun }: FilterBarProps) {
  return (
    <div className="FilterBar">
      <div className="FilterBar__chips">
        {FILTER_CHIPS.map((chip) => {
          const active = chip.filter === filter;
          const count = chip.filter === "all" ? total : counts[chip.filter];
          return (
            <Chip
              key={chip.filter}
              color={active ? chip.color : "muted"}
              active={active}
              onClick={() => onFilter(chip.filter)}
            >
              {`${chip.label} (${count})`}
            </Chip>
          );
        })}
      </div>
      <label className="FilterBar__search">
        <Search size={13} className="FilterBar__searchIcon" />
        <input
          type="text"
          className="FilterBar__searchInput"
          placeholder="Search..."
          aria-label="Search"
          value={search}
          onChange={(event) => onSearch(event.target.value)}
        />
      </label>
      <ToggleSwitch className="FilterBar__dryRun" checked={dryRun} onChange={onDryRun}>
        Dry Run
      </ToggleSwitch>
    </div>
  );
}
