import { Component, type ErrorInfo, type ReactNode } from "react";
import { TriangleAlert } from "lucide-react";
import { Button } from "../components/Button";
import { captureException } from "../ipc/commands";
import "./ErrorBoundary.css";

interface ErrorBoundaryState {
  failed: boolean;
  error: unknown;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * Catches errors raised while its children are built or updated, reports them and shows a fallback
 * in their place. The fallback unmounts the children, so "Try again" builds them from scratch.
 * Errors of event handlers and command flows never arrive here; those flows handle their own.
 */
export class ErrorBoundary extends Component<{ children: ReactNode }, ErrorBoundaryState> {
  state: ErrorBoundaryState = { failed: false, error: null };

  static getDerivedStateFromError(error: unknown): ErrorBoundaryState {
    return { failed: true, error };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("[ErrorBoundary]", error, info.componentStack);
    captureException(messageOf(error), info.componentStack || undefined).catch(() => {});
  }

  private retry = () => this.setState({ failed: false, error: null });

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="ErrorFallback" role="alert">
        <TriangleAlert size={48} strokeWidth={1.5} className="ErrorFallback__icon" />
        <h1 className="ErrorFallback__title">Something went wrong</h1>
        <p className="ErrorFallback__message">{messageOf(this.state.error)}</p>
        <Button variant="secondary" type="button" onClick={this.retry}>
          Try again
        </Button>
      </div>
    );
  }
}
