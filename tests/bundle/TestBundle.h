#pragma once

// The test bundle, "CorvaneTest.vst3": the plug-in as users get it (the same
// engine, VST3 wrapper, block splitter, audio lock and state chunk), with its
// own name, plug-in code and bundle id, built with the tests and never
// installed. It plays a test preset: a module tree that the test names, so
// that a real host hears a generator through the built plug-in before users
// can install instruments.
//
// The route: when the environment variable CORVANE_TEST_PRESET names a file
// (by its full path: hosts move the current folder while they load a
// bundle, so a relative path counts as a bad preset), a new instance reads
// it as a "Processor" tree in the JSON form of the embedded project sources
// (tools/embedded_project/JsonTree.h, project/embedded/README.md). The
// instance is built as the product builds one (FrontendProcessor::create);
// its root chain then knows the engine's generator types and the test ones
// (TestSynthFactory: "TestSineSynth", whose gain chain knows "TestEnvelope"),
// takes the preset's "ID", builds its module tree from the preset and then
// publishes the host parameters of the tree's interface scripts (the
// automatable controls marked "isPluginParameter"). Without the variable
// the bundle plays the product's embedded preset.
//
// A test preset's sampler whose monolith map misses its monolith in the
// sample folder (the product's sample link) makes the samples count as not
// found, as a map of the product's sample-map pool does when the product
// starts: processing is held and the editor shows the sample overlay (state
// 10, "Choose Sample Folder") unless an interface script took the overlay
// away (an error handler).
//
// A bad test preset (missing, not readable as such a tree, or naming a module
// that cannot be created, at any depth) never half-builds an instrument: the
// instance starts with an empty root chain and reports the text as the
// product reports an embedded preset it cannot read (the overlay's critical
// error, state 8); the same text goes to standard error, prefixed with
// "Corvane Test: ", where a test or a developer sees it.
//
// Only this bundle carries the route: the product's binary holds neither the
// variable's name nor the test module types (checked by the end-to-end tests).
//
// More presets: write a file into tools/data (tools/data/test-sine.json is
// the pattern: the root "SynthChain" with its four chains, then the
// generators) and render it with the harness, with the variable set:
//   CORVANE_TEST_PRESET=$PWD/tools/data/test-sine.json build/tools/host/corvane-host render
//     --plugin build/tests/bundle/CorvaneTest_artefacts/Release/VST3/CorvaneTest.vst3
//     --midi tools/data/midi/a4.mid --out build/a4.wav
// (one command). Nothing is rebuilt for a new preset. In a test, set the variable before an
// instance is created (tests/e2e/product/TestBundleE2ETests.cpp).
//
// Project nodes: the bundle's "project" node library has a host factory
// of its own (TestProjectLibrary.h: the stored network "half" and the
// compiled node "invert"), so that its presets reach "project." nodes; the
// product's library stays empty.
//
// Dialog snapshots: when the environment variable
// CORVANE_TEST_DIALOG_SNAPSHOTS names a folder (by its full path), every
// alert window the engine runs (its message windows and questions) is not
// shown modally but drawn, as the window would appear, into
// "alert-<n>.png" in that folder (n counting from 1 in the process), with
// "alert-<n>.txt" beside it: the title on its first line, then one line
// "x y width height" per custom component (the message body first). The
// window is answered as dismissed (0). File choosers answer no file at
// once (nothing is drawn of them). Popup menus stay the system's.
//
// Web-view page: when the environment variable CORVANE_TEST_WEBVIEW_PAGE
// names a JSON file (by its full path) holding a list of page actions, the
// first headless web view of the process (platform/webview) performs them
// once it exists, as its page would: {"request": "/path"} asks for a
// resource, {"call": "name", "arguments": [...]} calls a bound function,
// {"event": "DOMContentLoaded"} fires that event. Each answer goes to
// standard error ("Corvane Test: web view request /: 120 bytes text/html",
// "... call name: answer").
//
// Layout mode: when the environment variable CORVANE_TEST_LAYOUT_MODE is
// "1", every root floating tile in the bundle's windows that holds a
// container (a script's floating tile with a column, row or tab container)
// is put into layout mode as it appears, so that a test
// reaches the layout editing (move buttons, the move menu's "Edit JSON")
// that the product's own interface gives no way into.
//
// Test server: when the environment variable CORVANE_TEST_SERVER names a
// loopback server's base address ("http://127.0.0.1:<port>/"; any other
// text is ignored, with a line on standard error), an instance of the
// product's preset fetches its downloads from there and asks
// "<base>updates.json" for its update information, as the product tests
// point an instance in their own process (download.setBaseAddress,
// UpdateNotice.setInfoAddress); its online check asks "<base>online". The
// product itself keeps the maker's addresses.
//
// Threads: instances are built on the message thread
// (FrontendProcessor::createForWrapper); the variable is read then.

namespace vantor::test
{

// The environment variable that names the test preset.
inline constexpr const char* testPresetVariable = "CORVANE_TEST_PRESET";

// The environment variable that names the folder of dialog snapshots.
inline constexpr const char* testDialogSnapshotsVariable = "CORVANE_TEST_DIALOG_SNAPSHOTS";

// The environment variable that names the web-view page's actions.
inline constexpr const char* testWebViewPageVariable = "CORVANE_TEST_WEBVIEW_PAGE";

// The environment variable that turns on the tiles' layout mode ("1").
inline constexpr const char* testLayoutModeVariable = "CORVANE_TEST_LAYOUT_MODE";

// The environment variable that names the loopback server of downloads
// and update information.
inline constexpr const char* testServerVariable = "CORVANE_TEST_SERVER";

// What the bundle prefixes its lines on standard error with.
inline constexpr const char* testBundleReportPrefix = "Corvane Test: ";

} // namespace vantor::test
