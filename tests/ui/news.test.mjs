// News: the cached feed first, then the command's; only plain slugs become links; texts stay text.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { readBanner, readService, usePageHarness } from "./support/harness.mjs";

const openPage = usePageHarness();

const CACHE_KEY = "velk-launcher-news";
const BUILT_IN_LINKS = [
  "https://quorvane.example/fr/news/un-compte-site-et-jeu",
  "https://quorvane.example/fr/news/ouverture-marees-de-cendre",
  "https://quorvane.example/fr/news/pings-tactiques",
];

const item = (slug, title = `Titre ${slug}`, published_at = "2026-09-03") => ({
  slug, category: "ÉVÉNEMENT", title, summary: `Résumé de ${slug}.`, published_at,
});
const feed = (items, hero = { eyebrow: "SAISON 5 · LE GRAND GEL", title: "Le gel arrive", summary: "Une phrase.", cta: "Tout lire" }) => ({
  schema_version: 1, updated_at: "2026-09-03", hero, items,
});

function readNews(page) {
  return page.evaluate(() => ({
    hero: ["hero-eyebrow", "hero-title", "hero-summary", "hero-cta"].map((id) => document.getElementById(id).textContent),
    ctaHref: document.getElementById("hero-cta").href,
    cards: [...document.querySelectorAll("#news-grid > a")].map((card) => ({
      href: card.href,
      target: card.target,
      rel: card.rel,
      className: card.className,
      artHidden: card.querySelector(".news-art")?.getAttribute("aria-hidden"),
      texts: [...card.querySelector(".news-copy").children].map((child) => [child.tagName, child.className, child.textContent]),
      datetime: card.querySelector("time").getAttribute("datetime"),
    })),
  }));
}

describe("news", () => {
  test("the cached feed shows before the command answers, and the answer replaces and is stored", async () => {
    const cached = feed([item("ancienne")]);
    const { page, bridge, close } = await openPage({ storage: { [CACHE_KEY]: JSON.stringify(cached) } });
    let news = await readNews(page);
    assert.deepEqual(news.hero, ["SAISON 5 · LE GRAND GEL", "Le gel arrive", "Une phrase.", "Tout lire"]);
    assert.equal(news.ctaHref, "https://quorvane.example/fr/news");
    assert.deepEqual(news.cards, [{
      href: "https://quorvane.example/fr/news/ancienne",
      target: "_blank",
      rel: "noreferrer",
      className: "news-card",
      artHidden: "true",
      texts: [
        ["P", "news-category", "ÉVÉNEMENT"],
        ["H3", "", "Titre ancienne"],
        ["P", "news-summary", "Résumé de ancienne."],
        ["TIME", "", "3 septembre 2026"],
      ],
      datetime: "2026-09-03",
    }]);

    const fresh = feed([item("une"), item("deux"), item("trois"), item("quatre")]);
    await bridge.answer("launcher_news", fresh);
    news = await readNews(page);
    assert.deepEqual(news.cards.map((card) => card.href), ["une", "deux", "trois"].map((slug) => `https://quorvane.example/fr/news/${slug}`));
    assert.deepEqual(JSON.parse(await page.evaluate((key) => localStorage.getItem(key), CACHE_KEY)), fresh);
    await close();
  });

  test("items with unusable slugs are skipped", async () => {
    const { page, bridge, close } = await openPage();
    const items = ["Majuscule", "double--tiret", "-debut", "fin-", "avec espace", "../sortie", "a/b", "ok-1", "2026"].map((slug) => item(slug));
    items.push({ ...item("x"), slug: 42 }, null);
    await bridge.answer("launcher_news", feed(items));
    const news = await readNews(page);
    assert.deepEqual(news.cards.map((card) => card.href), ["ok-1", "2026"].map((slug) => `https://quorvane.example/fr/news/${slug}`));
    await close();
  });

  test("a feed whose slugs are all unusable replaces the hero and keeps the cards", async () => {
    const { page, bridge, close } = await openPage();
    await bridge.answer("launcher_news", feed([item("Pas_Bon"), item("")]));
    const news = await readNews(page);
    assert.equal(news.hero[1], "Le gel arrive");
    assert.deepEqual(news.cards.map((card) => card.href), BUILT_IN_LINKS);
    await close();
  });

  test("a feed without items or hero changes nothing", async () => {
    const { page, bridge, close } = await openPage();
    const before = await readNews(page);
    await bridge.answer("launcher_news", { ...feed([]), items: [] });
    assert.deepEqual(await readNews(page), before);
    await close();
  });

  test("a cached text that is not JSON is removed and the built-in cards stay", async () => {
    const { page, close } = await openPage({ storage: { [CACHE_KEY]: "{pas du json" } });
    assert.equal(await page.evaluate((key) => localStorage.getItem(key), CACHE_KEY), null);
    assert.deepEqual((await readNews(page)).cards.map((card) => card.href), BUILT_IN_LINKS);
    await close();
  });

  test("a failed news request is silent and keeps the cached news", async () => {
    const cached = JSON.stringify(feed([item("gardee")]));
    const { page, bridge, close } = await openPage({ storage: { [CACHE_KEY]: cached } });
    const service = await readService(page);
    await bridge.fail("launcher_news", { code: "network", detail: "d", message: "m", retryable: true });
    assert.equal((await readBanner(page)).hidden, true);
    assert.deepEqual(await readService(page), service);
    assert.equal(await page.evaluate((key) => localStorage.getItem(key), CACHE_KEY), cached);
    assert.equal((await readNews(page)).cards[0].href, "https://quorvane.example/fr/news/gardee");
    await close();
  });

  test("markup in a news text is shown as text and runs nothing", async () => {
    const { page, bridge, close } = await openPage();
    const markup = '<img src=x onerror="window.__ran = true">';
    await bridge.answer("launcher_news", feed([item("piege", markup)], { eyebrow: markup, title: "<b>gras</b>", summary: "s", cta: "c" }));
    const news = await readNews(page);
    assert.equal(news.cards[0].texts[1][2], markup);
    assert.deepEqual(news.hero.slice(0, 2), [markup, "<b>gras</b>"]);
    assert.equal(await page.evaluate(() => document.querySelectorAll("main img, main b").length), 0);
    assert.equal(await page.evaluate(() => window.__ran), undefined);
    await close();
  });

  const DATES = [
    ["2026-08-31", "31 août 2026"],
    ["2027-01-01", "1 janvier 2027"],
    ["2026-02-30", "2026-02-30"],
    ["2026-13-45", "2026-13-45"],
    ["31/08/2026", "31/08/2026"],
    ["2026-8-31", "2026-8-31"],
  ];
  test("dates are written as French long dates in UTC, and other texts are kept", async () => {
    // The page shows three cards: the first three dates come from the cache, the others from the command.
    const items = DATES.map(([date], index) => item(`n${index}`, "t", date));
    const { page, bridge, close } = await openPage({ storage: { [CACHE_KEY]: JSON.stringify(feed(items.slice(0, 3))) } });
    const shownDates = async () => (await readNews(page)).cards.map((card) => card.texts[3][2]);
    assert.deepEqual(await shownDates(), DATES.slice(0, 3).map(([, text]) => text));
    await bridge.answer("launcher_news", feed(items.slice(3)));
    assert.deepEqual(await shownDates(), DATES.slice(3).map(([, text]) => text));
    await close();
  });
});
