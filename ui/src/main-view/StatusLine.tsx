import "./StatusLine.css";

export interface StatusLineProps {
  status: string;
  error: string | null;
  progress: number;
}

/** The error text while one is set, otherwise the status; the progress bar while above 0. */
export function StatusLine({ status, error, progress }: StatusLineProps) {
  return (
    <div className="StatusLine">
      <span className={error !== null ? "StatusLine__text StatusLine__text--error" : "StatusLine__text"} role="status">
        {error ?? status}
      </span>
      {progress > 0 && (
        <span
          className="StatusLine__progress"
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={progress}
        >
          <span className="StatusLine__fill" style={{ width: `${progress}%` }} />
        </span>
      )}
    </div>
  );
}
