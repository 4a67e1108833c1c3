import { rateColor } from "./successRate";
import "./SuccessRing.css";

const RING_LENGTH = 264;

export function SuccessRing({ percent }: { percent: number }) {
  const color = rateColor(percent);
  return (
    <div className={`SuccessRing SuccessRing--${color}`} data-color={color}>
      <svg className="SuccessRing__drawing" viewBox="0 0 100 100" aria-hidden="true">
        <circle className="SuccessRing__track" cx="50" cy="50" r="42" />
        <circle
          className="SuccessRing__arc"
          cx="50"
          cy="50"
          r="42"
          strokeDasharray={`${percent * (RING_LENGTH / 100)} ${RING_LENGTH}`}
        />
      </svg>
      <div className="SuccessRing__centre">
        <span className="SuccessRing__value">{percent}%</span>
        <span className="SuccessRing__caption">success</span>
      </div>
    </div>
  );
}
