// The one helper for the page-wide stores (router, meeting stores, toasts, update state...): a value, its
// subscribers and a hook that re-renders on change. A store lives as long as the page; signing out does not
// empty it. It sits in desktop/ because that is the layer every other one may import.
import { useSyncExternalStore } from "react";

/** Callbacks told of each emitted value; a callback may unsubscribe itself or others while being told. */
export interface Listeners<A> {
  subscribe(listener: (arg: A) => void): () => void;
  emit(arg: A): void;
}

export function createListeners<A = void>(): Listeners<A> {
  const listeners = new Set<(arg: A) => void>();
  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    emit(arg) {
      for (const listener of [...listeners]) listener(arg);
    },
  };
}

/** One page-wide value. `write` tells the subscribers only when the value changes (`Object.is`). */
export interface PageStore<T> {
  read(): T;
  write(value: T): void;
  subscribe(listener: () => void): () => void;
}

export function createPageStore<T>(initial: T): PageStore<T> {
  let value = initial;
  const changed = createListeners();
  return {
    read: () => value,
    write(next) {
      if (Object.is(next, value)) return;
      value = next;
      changed.emit();
    },
    subscribe: changed.subscribe,
  };
}

/** The store's value in a component, re-rendered whenever it changes. */
export function usePageStore<T>(store: PageStore<T>): T {
  return useSyncExternalStore(store.subscribe, store.read, store.read);
}
