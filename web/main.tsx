// The client's entry: theme, platform class, context-menu, file-drop and focus rules first, then the app
// itself.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppProvider, type AppProviderProps } from "./data/app";
import { AppRoot } from "./screens/AppRoot";
import { FaultScreen } from "./screens/FaultScreen";
import { applyStartTheme, markPlatform, refuseStrayFileDrops, suppressContextMenu } from "./screens/startup";
import { ErrorBoundary } from "./ui/ErrorBoundary";
import { keepFocusOnThePage } from "./ui/focusRule";
import "./styles/index.css";

applyStartTheme();
void markPlatform();
suppressContextMenu();
refuseStrayFileDrops();
keepFocusOnThePage();

// The provider builds its own clients and restores the session when given nothing.
void Promise.resolve<AppProviderProps>({}).then((props) => {
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <ErrorBoundary fallback={<FaultScreen />}>
        <AppProvider {...props}>
          <AppRoot />
        </AppProvider>
      </ErrorBoundary>
    </StrictMode>,
  );
});
