/// <reference types="vite/client" />
interface ImportMetaEnv {
  readonly VANTLE_SERVICE_URL: string;
  readonly VANTLE_STAGING_SERVICE_URL: string;
  readonly VANTLE_APP_VERSION: string;
}
