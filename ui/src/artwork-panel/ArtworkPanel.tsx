import { ChevronLeft, ChevronRight, Clapperboard, Image } from "lucide-react";
import { EmptyState } from "../components/EmptyState";
import { IconButton } from "../components/IconButton";
import { SegmentedControl, type SegmentOption } from "../components/SegmentedControl";
import { ResizeHandle } from "../panel-resize/ResizeHandle";
import { ARTWORK_PANEL_WIDTH } from "../panel-resize/panelWidth";
import { usePanelResize } from "../panel-resize/usePanelResize";
import { movieIdOf, shownPosition, type ArtworkTab } from "./artworkCursors";
import { useArtworkCursors } from "./useArtworkCursors";
import { useArtworkImages } from "./useArtworkImages";
import "./ArtworkPanel.css";

const TABS: SegmentOption[] = [
  { id: "posters", label: "Posters", icon: Image },
  { id: "backdrops", label: "Backdrops", icon: Clapperboard },
];

export interface ArtworkPanelProps {
  /** The current entry's TMDB id. */
  tmdbId: number | null;
  /** The stored TMDB API key, untrimmed; empty means no artwork is fetched. */
  apiKey: string;
}

interface StepperProps {
  position: number;
  count: number;
  onStep: (position: number) => void;
}

function Stepper({ position, count, onStep }: StepperProps) {
  return (
    <div className="ArtworkPanel__stepper">
      <IconButton
        label="Go back"
        icon={<ChevronLeft size={16} />}
        disabled={position === 0}
        onClick={() => onStep(Math.max(0, position - 1))}
      />
      <span className="ArtworkPanel__counter">{`${position + 1}/${count}`}</span>
      <IconButton
        label="Go forward"
        icon={<ChevronRight size={16} />}
        disabled={position >= count - 1}
        onClick={() => onStep(Math.min(count - 1, position + 1))}
      />
    </div>
  );
}

/** One poster or backdrop of the current entry's movie at a time, with steps through the list. */
export function ArtworkPanel({ tmdbId, apiKey }: ArtworkPanelProps) {
  const movieId = movieIdOf(tmdbId);
  const { images, loading } = useArtworkImages(movieId, apiKey);
  const { tab, setTab, stored, setPosition } = useArtworkCursors(movieId);
  const { width, startDrag } = usePanelResize(ARTWORK_PANEL_WIDTH, true);
  const list = images[tab];
  const position = shownPosition(stored, list.length);

  let picture;
  if (loading) {
    picture = (
      <div className="ArtworkPanel__placeholder" aria-busy="true">
        <div className="ArtworkPanel__spinner" />
      </div>
    );
  } else if (position < list.length) {
    picture = <img className="ArtworkPanel__image" src={list[position]} alt="artwork" />;
  } else if (movieId !== null) {
    picture = <EmptyState icon={Image} title="No images available" description="TMDB has no artwork for this movie." />;
  } else {
    picture = <EmptyState icon={Image} title="Select an entry" description="Click a file in the preview list to view artwork." />;
  }

  return (
    <aside className="ArtworkPanel" style={{ width }}>
      <ResizeHandle label="Resize artwork panel" onMouseDown={startDrag} />
      <SegmentedControl
        className="ArtworkPanel__tabs"
        value={tab}
        options={TABS}
        onChange={(id) => setTab(id as ArtworkTab)}
      />
      {picture}
      {!loading && list.length > 1 && <Stepper position={position} count={list.length} onStep={setPosition} />}
    </aside>
  );
}
