// The <kestra1-plasma> element, as `import 'kestra1-plasma'` defines it.

/** What the element is doing: loading, then running, paused or ended. */
export type Kestra1PlasmaState = 'loading' | 'running' | 'paused' | 'ended';

/** The detail of every event of the element. */
export interface Kestra1PlasmaEventDetail {
  /** The number of the frame on screen, counted from 1. */
  frame: number;
}

/** The detail of kestra1-end. */
export interface Kestra1PlasmaEndDetail extends Kestra1PlasmaEventDetail {
  /** The program's exit status (0 after Esc, 5 when no display could be opened), or null when it could not be loaded. */
  exitCode: number | null;
  /** What the element shows. */
  output: string;
}

/** A flowing 256-colour plasma; it flashes at its own pace until paused. */
export declare class Kestra1PlasmaElement extends HTMLElement {
  /** True while paused, as the paused attribute; setting it pauses, false plays. */
  paused: boolean;
  /** What the element is doing, as its data-state attribute. */
  readonly state: Kestra1PlasmaState;
  /** The number of the frame on screen, counted from 1 (0 before the first). */
  readonly frame: number;
  /** Plays, as the Play button. */
  play(): void;
  /** Pauses, as the Pause button. */
  pause(): void;
}

export interface Kestra1PlasmaEventMap {
  'kestra1-start': CustomEvent<Kestra1PlasmaEventDetail>;
  'kestra1-pause': CustomEvent<Kestra1PlasmaEventDetail>;
  'kestra1-play': CustomEvent<Kestra1PlasmaEventDetail>;
  'kestra1-end': CustomEvent<Kestra1PlasmaEndDetail>;
}

declare global {
  interface HTMLElementTagNameMap {
    'kestra1-plasma': Kestra1PlasmaElement;
  }
  interface HTMLElementEventMap extends Kestra1PlasmaEventMap {}
}
