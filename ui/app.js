"use strict";

// The page holds no update logic: it calls the launcher's commands, listens to its events and renders what they
// return. Every text that comes from outside is set with textContent, never parsed as markup.
(() => {
  // Must match the QUORVANE_SITE_BASE build setting; the build refuses to configure when they differ.
  const SITE_BASE = "https://quorvane.example";
  const AUTO_CHECK_INTERVAL = 10 * 60 * 1000;
  const CHECK_THROTTLE = 30 * 1000;
  const NEWS_CACHE_KEY = "velk-launcher-news";
  const NEWS_ARTICLE_BASE = `${SITE_BASE}/fr/news/`;
  const CLIENT_PATH_KEY = "velk-client-dir";
  const SCROLL_BEHAVIOR = window.matchMedia("(prefers-reduced-motion: reduce)").matches ? "auto" : "smooth";

  const SLUG_PATTERN = /^[a-z0-9]+(?:-[a-z0-9]+)*$/;
  const GENERIC_ERROR_MESSAGE = "Le launcher a rencontré une erreur.";

  const bridge = window.quorvaneBridge;
  const invoke = typeof bridge?.invoke === "function" ? bridge.invoke.bind(bridge) : null;
  const listen = typeof bridge?.listen === "function" ? bridge.listen.bind(bridge) : null;

  const byId = (id) => document.getElementById(id);
  const elements = {
    serviceStatus: byId("service-status"),
    serviceLabel: byId("service-label"),
    settings: byId("settings"),
    heroEyebrow: byId("hero-eyebrow"),
    heroTitle: byId("hero-title"),
    heroSummary: byId("hero-summary"),
    heroCta: byId("hero-cta"),
    newsGrid: byId("news-grid"),
    errorBanner: byId("error-banner"),
    errorMessage: byId("error-message"),
    errorDetail: byId("error-detail"),
    statusKicker: byId("status-kicker"),
    clientStatus: byId("client-status"),
    version: byId("version"),
    progress: byId("progress"),
    progressDetail: byId("progress-detail"),
    transferSpeed: byId("transfer-speed"),
    primaryAction: byId("primary-action"),
    moreOptions: byId("more-options"),
    settingsDialog: byId("settings-dialog"),
    clientPath: byId("client-path"),
    choose: byId("choose"),
    repair: byId("repair"),
  };

  let busy = false;
  let checking = false;
  let currentState = { state: "install_required" };
  let currentError = null;
  let retryAction = "check";
  let lastCheck = 0;
  let progressSample = null;
  let averageSpeed = 0;

  const present = (value) => value !== undefined && value !== null && value !== "";
  const folderChosen = () => elements.clientPath.value !== "";
  const isRetryable = () => currentError?.retryable === true;

  function formatBytes(bytes) {
    const value = Number(bytes);
    if (!Number.isFinite(value) || value <= 0) return "0 o";
    const units = ["o", "Ko", "Mo", "Go"];
    let unit = 0;
    while (unit < units.length - 1 && value >= 1024 ** (unit + 1)) unit += 1;
    return `${(value / 1024 ** unit).toFixed(unit >= 2 ? 1 : 0)} ${units[unit]}`;
  }

  function formatDuration(seconds) {
    if (!Number.isFinite(seconds) || seconds < 1) return "";
    if (seconds < 60) return `${Math.ceil(seconds)} s restantes`;
    if (seconds < 3600) return `${Math.ceil(seconds / 60)} min restantes`;
    const hours = Math.floor(seconds / 3600);
    return `${hours} h ${Math.ceil((seconds - hours * 3600) / 60)} min restantes`;
  }

  const frenchLongDate = new Intl.DateTimeFormat("fr-FR", {
    day: "numeric",
    month: "long",
    year: "numeric",
    timeZone: "UTC",
  });

  function formatDate(value) {
    const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
    if (!match) return value;
    const [year, month, day] = match.slice(1).map(Number);
    const date = new Date(0);
    date.setUTCFullYear(year, month - 1, day);
    // The Date constructor rolls 2026-02-30 over into March; such a text is no date.
    if (date.getUTCFullYear() !== year || date.getUTCMonth() !== month - 1 || date.getUTCDate() !== day) {
      return value;
    }
    return frenchLongDate.format(date);
  }

  function setService(kind, label) {
    elements.serviceStatus.className = `service-status ${kind}`;
    elements.serviceLabel.textContent = label;
  }

  function setBusy(value) {
    busy = value;
    elements.choose.disabled = value;
    elements.moreOptions.disabled = value;
    elements.settings.disabled = value;
    elements.repair.disabled = value || !folderChosen();
    elements.primaryAction.disabled = value || currentState.state === "checking";
  }

  function clearError() {
    currentError = null;
    elements.errorBanner.hidden = true;
    elements.errorDetail.textContent = "";
  }

  const installedVersion = (state) =>
    `Version ${present(state.remote_version) ? state.remote_version : present(state.local_version) ? state.local_version : "installée"}`;

  // What each page state shows: kicker, status line, version line, detail line, bar and main button. No
  // prototype, so that a state name from a reply can only pick one of these.
  const STATE_VIEWS = Object.assign(Object.create(null), {
    checking: (state) => ({
      kicker: "CLIENT DE JEU",
      status: "Recherche des mises à jour…",
      version: present(state.local_version) ? `Version ${state.local_version}` : "Vérification de la version",
      detail: "Connexion au service",
      bar: 0,
      button: "Vérification…",
    }),
    install_required: (state) => ({
      kicker: "CLIENT DE JEU",
      status: folderChosen() ? "Client prêt à être installé" : "Choisis un dossier d’installation",
      version: present(state.remote_version) ? `Version disponible ${state.remote_version}` : "Version non installée",
      detail: "Installation complète",
      bar: 0,
      button: "Installer",
    }),
    update_available: (state) => ({
      kicker: "CLIENT DE JEU",
      status: "Mise à jour disponible",
      version:
        present(state.local_version) && present(state.remote_version)
          ? `Version ${state.local_version} → ${state.remote_version}`
          : `Version ${present(state.remote_version) ? state.remote_version : "distante"}`,
      detail: "Prêt à télécharger",
      bar: 0,
      button: "Mettre à jour",
    }),
    incomplete: (state) => ({
      kicker: "CLIENT DE JEU",
      status: "Mise à jour interrompue",
      version: present(state.local_version) ? `Version ${state.local_version}` : "Installation incomplète",
      detail: "La progression sera reprise",
      bar: 0,
      button: "Reprendre",
    }),
    ready: (state) => ({
      kicker: "CLIENT DE JEU",
      status: "Prêt à jouer",
      version: installedVersion(state),
      detail: "Client à jour",
      bar: 100,
      button: "Jouer",
    }),
    updating: (state) => ({
      kicker: "MISE À JOUR EN COURS",
      status: present(state.message) ? state.message : "Préparation de la mise à jour…",
      version: present(state.remote_version) ? `Installation de la version ${state.remote_version}` : "Vérification des fichiers",
      detail: "Préparation…",
      bar: 0,
      button: "Mise à jour…",
    }),
    game_running: (state) => ({
      kicker: "CLIENT DE JEU",
      status: "Jeu lancé",
      version: installedVersion(state),
      detail: "Quorvane est en cours d’exécution",
      bar: 100,
      button: "En jeu",
    }),
    launcher_updating: (state) => ({
      kicker: "MISE À JOUR DU LAUNCHER",
      status: `Installation du launcher ${state.version}`,
      version: `${state.current_version} → ${state.version}`,
      detail: "Téléchargement de la nouvelle version…",
      bar: 0,
      button: "Mise à jour…",
    }),
    error: () => ({
      kicker: "ACTION REQUISE",
      status: currentError.message,
      version: currentError.code === "security" ? "Installation protégée" : "La progression locale est conservée",
      detail: isRetryable() ? "Tu peux réessayer" : "Consulte les détails",
      bar: 0,
      button: isRetryable() ? "Réessayer" : "Paramètres",
    }),
  });

  function renderState(state) {
    currentState = state;
    const view = STATE_VIEWS[state.state](state);
    elements.statusKicker.textContent = view.kicker;
    elements.clientStatus.textContent = view.status;
    elements.version.textContent = view.version;
    elements.progressDetail.textContent = view.detail;
    elements.progress.value = view.bar;
    elements.primaryAction.textContent = view.button;
    elements.transferSpeed.textContent = "";
    elements.primaryAction.disabled = busy || state.state === "checking" || state.state === "game_running";
    elements.repair.disabled = busy || !folderChosen();
  }

  const hasMessage = (value) =>
    value !== null && typeof value === "object" && typeof value.message === "string" && value.message !== "";

  // Commands reject with an error record; the shell itself rejects with a plain text before a command runs.
  function normaliseError(error) {
    if (hasMessage(error)) return error;
    if (typeof error === "string") {
      try {
        const parsed = JSON.parse(error);
        if (hasMessage(parsed)) return parsed;
      } catch {
        // Not JSON: a plain refusal of the shell, wrapped below.
      }
      return { code: "unknown", message: GENERIC_ERROR_MESSAGE, detail: error };
    }
    return { code: "unknown", message: GENERIC_ERROR_MESSAGE, detail: String(error), retryable: false };
  }

  function showError(error, action) {
    currentError = normaliseError(error);
    retryAction = currentError.code === "update_required" ? "update" : action;
    elements.errorMessage.textContent = currentError.message;
    elements.errorDetail.textContent = present(currentError.detail) ? currentError.detail : currentError.message;
    elements.errorBanner.hidden = false;
    if (currentError.code === "network") setService("offline", "Service de mise à jour indisponible");
    if (currentError.code === "security") setService("offline", "Vérification de sécurité échouée");
    renderState({ state: "error" });
  }

  function newsCard(item) {
    const card = document.createElement("a");
    card.className = "news-card";
    card.href = NEWS_ARTICLE_BASE + item.slug;
    card.target = "_blank";
    card.rel = "noreferrer";

    const art = document.createElement("div");
    art.className = "news-art";
    art.setAttribute("aria-hidden", "true");

    const copy = document.createElement("div");
    copy.className = "news-copy";
    const category = document.createElement("p");
    category.className = "news-category";
    category.textContent = item.category;
    const title = document.createElement("h3");
    title.textContent = item.title;
    const summary = document.createElement("p");
    summary.className = "news-summary";
    summary.textContent = item.summary;
    const date = document.createElement("time");
    date.setAttribute("datetime", item.published_at);
    date.textContent = formatDate(item.published_at);
    copy.append(category, title, summary, date);

    card.append(art, copy);
    return card;
  }

  function renderNews(feed) {
    if (!feed || typeof feed.hero !== "object" || feed.hero === null) return;
    if (!Array.isArray(feed.items) || feed.items.length === 0) return;
    elements.heroEyebrow.textContent = feed.hero.eyebrow;
    elements.heroTitle.textContent = feed.hero.title;
    elements.heroSummary.textContent = feed.hero.summary;
    elements.heroCta.textContent = feed.hero.cta;
    // The slug becomes part of a link, so only the plain form is accepted.
    const items = feed.items
      .filter((item) => typeof item?.slug === "string" && SLUG_PATTERN.test(item.slug))
      .slice(0, 3);
    if (items.length === 0) return;
    elements.newsGrid.replaceChildren(...items.map(newsCard));
  }

  async function refreshNews() {
    const cached = localStorage.getItem(NEWS_CACHE_KEY);
    if (cached !== null) {
      try {
        renderNews(JSON.parse(cached));
      } catch {
        localStorage.removeItem(NEWS_CACHE_KEY);
      }
    }
    if (!invoke) return;
    try {
      const feed = await invoke("launcher_news", {});
      renderNews(feed);
      localStorage.setItem(NEWS_CACHE_KEY, JSON.stringify(feed));
    } catch {
      // The built-in or cached news stays; news is not worth an error banner.
    }
  }

  async function refreshStatus(force = false) {
    if (!folderChosen()) {
      renderState({ state: "install_required" });
      setService("checking", "Dossier d’installation à choisir");
      return;
    }
    if (!invoke || busy || checking) return;
    if (!force && Date.now() - lastCheck < CHECK_THROTTLE) return;
    checking = true;
    lastCheck = Date.now();
    clearError();
    renderState({ ...currentState, state: "checking" });
    setService("checking", "Recherche de mise à jour…");
    try {
      const status = await invoke("client_status", { clientDir: elements.clientPath.value });
      renderState(status);
      setService("online", "Mises à jour en ligne");
    } catch (error) {
      showError(error, "check");
    } finally {
      checking = false;
    }
  }

  async function chooseDirectory() {
    if (!invoke) return;
    try {
      const folder = await invoke("choose_client_dir", {});
      if (typeof folder !== "string" || folder === "") return;
      elements.clientPath.value = folder;
      localStorage.setItem(CLIENT_PATH_KEY, folder);
      elements.repair.disabled = false;
      elements.settingsDialog.close();
      await refreshStatus(true);
    } catch (error) {
      showError(error, "check");
    }
  }

  async function runUpdate(repair = false) {
    if (!folderChosen()) {
      openSettings();
      return;
    }
    clearError();
    progressSample = null;
    averageSpeed = 0;
    renderState({
      state: "updating",
      remote_version: currentState.remote_version,
      message: repair ? "Vérification complète du client…" : "Recherche des fichiers à installer…",
    });
    setBusy(true);
    try {
      const summary = await invoke("update_client", { clientDir: elements.clientPath.value, repair });
      setService("online", "Mises à jour en ligne");
      setBusy(false);
      renderState({ state: "ready", local_version: summary.version, remote_version: summary.version });
      elements.progressDetail.textContent = summary.changed_files
        ? `${summary.changed_files} fichier(s) installé(s)`
        : "Le client est déjà à jour";
      elements.transferSpeed.textContent = "Terminé";
    } catch (error) {
      showError(error, "update");
    } finally {
      setBusy(false);
    }
  }

  async function play() {
    clearError();
    renderState({ ...currentState, state: "game_running" });
    setBusy(true);
    try {
      // Answers only once the game has ended; what follows is the game-exited handler's.
      await invoke("launch_game", { clientDir: elements.clientPath.value });
    } catch (error) {
      showError(error, "play");
    } finally {
      setBusy(false);
    }
  }

  // Returns whether the launcher update took the page over (then nothing else should run).
  async function checkLauncherUpdate(interactive = false) {
    if (!invoke || busy) return false;
    setService("checking", "Vérification du launcher…");
    let found = false;
    try {
      const update = await invoke("check_launcher_update", {});
      if (update === null || typeof update !== "object") return false;
      found = true;
      clearError();
      renderState({
        state: "launcher_updating",
        current_version: update.current_version,
        version: update.version,
        notes: update.notes,
      });
      setBusy(true);
      await invoke("install_launcher_update", {});
      return true;
    } catch (error) {
      setBusy(false);
      if (found || interactive) {
        showError(error, "launcher_update");
        return true;
      }
      return false;
    }
  }

  const count = (value) => (typeof value === "number" && value > 0 ? value : 0);

  function updateLauncherProgress(payload) {
    const downloaded = count(payload?.downloaded);
    const total = count(payload?.total);
    if (total !== 0) {
      elements.progress.value = Math.min(100, (downloaded * 100) / total);
      elements.progressDetail.textContent = `${formatBytes(downloaded)} / ${formatBytes(total)}`;
    } else {
      elements.progress.value = 0;
      elements.progressDetail.textContent = formatBytes(downloaded);
    }
    elements.transferSpeed.textContent = "Le launcher redémarrera automatiquement";
  }

  function updateProgress(payload) {
    const message = typeof payload?.message === "string" ? payload.message : "";
    const itemsDone = count(payload?.items_done);
    const itemsTotal = count(payload?.items_total);
    const bytesDone = count(payload?.bytes_done);
    const bytesTotal = count(payload?.bytes_total);

    elements.clientStatus.textContent = message;
    const byBytes = bytesTotal !== 0;
    const done = byBytes ? bytesDone : itemsDone;
    const total = byBytes ? bytesTotal : itemsTotal;
    elements.progress.value = total === 0 ? 0 : Math.min(100, (done * 100) / total);
    elements.progressDetail.textContent = byBytes
      ? `${formatBytes(bytesDone)} / ${formatBytes(bytesTotal)}`
      : `${itemsDone} / ${itemsTotal}`;

    const isDownload = message.startsWith("Téléchargement") && byBytes;
    const now = performance.now();
    if (isDownload && progressSample !== null && bytesDone >= progressSample.bytes) {
      const seconds = (now - progressSample.time) / 1000;
      // Closer samples would make the speed jump with every block.
      if (seconds < 0.35) return;
      const speed = (bytesDone - progressSample.bytes) / seconds;
      averageSpeed = averageSpeed === 0 ? speed : averageSpeed * 0.7 + speed * 0.3;
      elements.transferSpeed.textContent =
        `${formatBytes(averageSpeed)}/s · ${formatDuration((bytesTotal - bytesDone) / averageSpeed)}`;
      progressSample = { bytes: bytesDone, time: now };
    } else if (isDownload) {
      progressSample = { bytes: bytesDone, time: now };
    } else if (message.startsWith("Connexion interrompue")) {
      progressSample = null;
      elements.transferSpeed.textContent = "La progression téléchargée est conservée";
    } else {
      elements.transferSpeed.textContent = "Vérification locale";
    }
  }

  function primaryAction() {
    switch (currentState.state) {
      case "install_required":
        if (folderChosen()) runUpdate(false);
        else openSettings();
        break;
      case "update_available":
      case "incomplete":
        runUpdate(false);
        break;
      case "ready":
        play();
        break;
      case "error":
        if (!isRetryable()) openSettings();
        else if (retryAction === "update") runUpdate(false);
        else if (retryAction === "play") play();
        else if (retryAction === "launcher_update") checkLauncherUpdate(true);
        else refreshStatus(true);
        break;
      default:
        break;
    }
  }

  function openSettings() {
    if (busy || elements.settingsDialog.open) return;
    elements.settingsDialog.showModal();
  }

  function scrollToSection(event) {
    const target = event.currentTarget.dataset.scroll;
    byId(target)?.scrollIntoView({ behavior: SCROLL_BEHAVIOR, block: "nearest" });
    for (const link of document.querySelectorAll(".nav-link")) {
      link.classList.toggle("active", link.dataset.scroll === target);
    }
  }

  async function onGameExited() {
    setBusy(false);
    if (!(await checkLauncherUpdate())) await refreshStatus(true);
  }

  async function bindBackendEvents() {
    if (!listen) return;
    await listen("launcher-progress", (event) => updateProgress(event.payload));
    await listen("launcher-self-update-progress", (event) => updateLauncherProgress(event.payload));
    await listen("launcher-self-update-downloaded", () => {
      elements.progressDetail.textContent = "Installation et redémarrage…";
      elements.transferSpeed.textContent = "Ne ferme pas le launcher";
    });
    await listen("game-started", () => renderState({ ...currentState, state: "game_running" }));
    await listen("game-exited", onGameExited);
  }

  async function boot() {
    refreshNews();
    await bindBackendEvents();
    if (!invoke) {
      // Opened outside the launcher: a fixed preview, no command can be sent.
      elements.clientPath.value = "C:\\Games\\Quorvane";
      renderState({ state: "update_available", local_version: "2026.8.24.1", remote_version: "2026.8.28.1" });
      setService("online", "Mises à jour en ligne");
      return;
    }
    renderState({ ...currentState, state: "checking" });
    elements.clientStatus.textContent = "Vérification du launcher…";
    if (await checkLauncherUpdate()) return;
    await refreshStatus(true);
    setInterval(async () => {
      if (!(await checkLauncherUpdate())) await refreshStatus();
    }, AUTO_CHECK_INTERVAL);
    window.addEventListener("focus", () => refreshStatus());
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "visible") refreshStatus();
    });
  }

  elements.choose.addEventListener("click", chooseDirectory);
  elements.repair.addEventListener("click", () => {
    elements.settingsDialog.close();
    runUpdate(true);
  });
  elements.primaryAction.addEventListener("click", primaryAction);
  elements.settings.addEventListener("click", openSettings);
  elements.moreOptions.addEventListener("click", openSettings);
  for (const control of document.querySelectorAll("[data-scroll]")) {
    control.addEventListener("click", scrollToSection);
  }

  const storedFolder = localStorage.getItem(CLIENT_PATH_KEY);
  if (storedFolder) elements.clientPath.value = storedFolder;

  boot();
})();
