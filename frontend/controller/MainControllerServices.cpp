// The controller's services for the scripted interface: fonts by name and
// text widths, the Lottie manager, the shared script preprocessor, the
// buffer preview and a few accessors.

#include "frontend/controller/MainController.h"

#include "frontend/controller/ControllerFontLock.h"
#include "core/compression/ValueTreeReader.h"
#include "core/files/FileHandlerBase.h"
#include "core/lottie/RLottieManager.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/presets/AutoSaver.h"
#include "frontend/controller/BufferPreview.h"
#include "frontend/controller/CustomKeyboardState.h"
#include "frontend/settings/GlobalSettingManager.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/settings/VantorSettings.h"
#include "frontend/settings/ProjectDocDatabaseHolder.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "core/tree/ProcessorHelpers.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace vantor
{

// A local static gives the whole process one lock, shared by every controller and made on the
// first call. It guards the custom font entries and the global font. A JUCE ReadWriteLock lets a
// thread that already reads enter again, which getFontFromString relies on when it calls
// getCustomTypeface.
juce::ReadWriteLock& getControllerFontLock()
{
    static juce::ReadWriteLock lock;
    return lock;
}

//==============================================================================
// Fonts.

juce::Typeface::Ptr MainController::getEmbeddedDefaultTypeface()
{
    // Made once per process and shared by every controller
    // (MeasuredTypefaces).
    return EmbeddedTypefaces::getLatoRegularTypeface();
}

MainController::CustomFontEntry::CustomFontEntry (juce::Typeface::Ptr t, juce::String fontId)
    : typeface (std::move (t)), id (std::move (fontId))
{
    // Without a typeface the widths keep their initial values, and getCharacterWidth answers 0 for
    // characters beyond the table.
    if (typeface == nullptr)
        return;

    // Only the printable ASCII codes 32 to 126 are measured ahead. JUCE gives typeface widths for
    // a font height of 1, so one table serves every size and getStringWidthForFont multiplies by
    // the height at the end.
    for (int c = 32; c <= 126; ++c)
        characterWidths[(size_t) c] = typeface->getStringWidth (juce::String::charToString ((juce::juce_wchar) c));
}

MainController::CustomFontEntry::CustomFontEntry (const MeasuredTypeface& measured, juce::String fontId)
    : typeface (measured.typeface), id (std::move (fontId)), characterWidths (measured.characterWidths)
{
}

float MainController::CustomFontEntry::getCharacterWidth (juce::juce_wchar c) const
{
    // Control codes such as tab and line feed share slot 31, so a line break inside a text counts
    // as one character of that width.
    if (c <= 30)
        return characterWidths[31];

    if (c < (juce::juce_wchar) characterWidths.size())
        return characterWidths[(size_t) c];

    // Characters beyond the table are measured on each call, which costs more than the lookup but
    // needs no larger table.
    return typeface != nullptr ? typeface->getStringWidth (juce::String::charToString (c)) : 0.0f;
}

// The first entry with this key wins. The returned pointer shares ownership, so the typeface stays
// valid after the lock is released and the entries change. Null tells getFontFromString to look
// for an installed font instead.
juce::Typeface::Ptr MainController::getCustomTypeface (const juce::String& name) const
{
    const juce::ScopedReadLock sl (getControllerFontLock());
    for (const auto& e : customFontEntries)
        if (e.getKey() == name)
            return e.typeface;

    return nullptr;
}

juce::Font MainController::getFontFromString (const juce::String& name, float height) const
{
    const juce::ScopedReadLock sl (getControllerFontLock());
    // The global font comes back with its own height; the height argument has no effect for this
    // name.
    if (name == "Default")
        return globalFont;

    // A full match of the id comes before the style words are cut off, so an entry whose id itself
    // contains " Bold" is found as it stands. Entries without an id can only be reached through
    // getCustomTypeface below.
    for (const auto& e : customFontEntries)
        if (e.id.isNotEmpty() && e.id == name)
            return juce::Font (e.typeface).withHeight (height);

    // "Foo Bold Italic" becomes the base name "Foo" with both flags set. The words count only with
    // a space before them, so "FooBold" stays one name.
    const auto bold = name.contains (" Bold");
    const auto italic = name.contains (" Italic");
    const auto base = name.replace (" Bold", "").replace (" Italic", "");

    juce::Font f;

    if (auto typeface = getCustomTypeface (base))
        f = juce::Font (typeface).withHeight (height);
    else
        f = juce::Font (base, height, juce::Font::plain);

    // setStyleFlags replaces all style flags at once, so each call below has to pass on those
    // already set. For "Foo Bold Italic" the first call sets bold; the second finds "Bold" in the
    // style name and passes italic and bold together.
    const auto underline = [&f] { return f.isUnderlined() ? (int) juce::Font::underlined : 0; };

    if (bold)
        f.setStyleFlags (juce::Font::bold | (f.isItalic() ? (int) juce::Font::italic : 0) | underline());

    if (italic)
        f.setStyleFlags (juce::Font::italic | (f.getTypefaceStyle().contains ("Bold") ? (int) juce::Font::bold : 0) | underline());

    return f;
}

// An empty name selects the embedded default typeface at height 13, a given name is looked up at
// height 14. "Default" resolves to the present global font and so changes nothing.
void MainController::setGlobalFont (const juce::String& name)
{
    // (The main look-and-feel takes the new font once it exists.)
    const auto font = name.isNotEmpty() ? getFontFromString (name, 14.0f)
                                        : juce::Font (defaultFontEntry.typeface).withHeight (13.0f);
    // The font is looked up before this point, so the write lock covers just the assignment and
    // readers on other threads wait only briefly.
    const juce::ScopedWriteLock sl (getControllerFontLock());
    globalFont = font;
}

namespace
{

// Every component on the desktop whose look-and-feel is oldLaf takes newLaf
// (parents first: their children that only inherit it follow them).
void repointLookAndFeel (juce::Component& c, juce::LookAndFeel& oldLaf, juce::LookAndFeel& newLaf)
{
    if (&c.getLookAndFeel() == &oldLaf)
        c.setLookAndFeel (&newLaf);

    // setLookAndFeel calls back into the component, which may add or delete children. The count is
    // therefore read afresh on each pass, and an index that has gone out of range answers null.
    for (int i = 0; i < c.getNumChildComponents(); ++i)
        if (auto* child = c.getChildComponent (i))
            repointLookAndFeel (*child, oldLaf, newLaf);
}

void repointLookAndFeel (juce::LookAndFeel& oldLaf, juce::LookAndFeel& newLaf)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i))
            repointLookAndFeel (*c, oldLaf, newLaf);
}

} // namespace

// The script object is stored at once on the calling thread; the main look-and-feel follows on the
// message thread, so off that thread the two can differ for a while after this returns.
void MainController::setScriptLookAndFeel (juce::ReferenceCountedObject* newLaf)
{
    GlobalScriptCompileBroadcaster::setScriptLookAndFeel (newLaf);

    // The widgets paint with the engine-wide look-and-feel on the message
    // thread: it is only swapped (and the old one deleted) there.
    auto swapLookAndFeel = [] (MainController& mc)
    {
        // The swap looks at the state it finds when it runs, not at newLaf. If several calls queue
        // up, the first swap settles on the latest object and the others find nothing to do.
        // Replacing one script object by another also keeps the existing Laf.
        const bool hasObject = dynamic_cast<ScriptingObjects::ScriptedLookAndFeel*> (mc.getScriptLookAndFeel().get()) != nullptr;
        const bool isScriptDrawn = dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::Laf*> (mc.mainLookAndFeel.get()) != nullptr;

        std::unique_ptr<juce::LookAndFeel> next;

        if (hasObject && ! isScriptDrawn)
            next = std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf> (&mc);
        else if (! hasObject && isScriptDrawn)
            next = std::make_unique<GlobalVantorLookAndFeel>();

        if (next == nullptr)
            return;

        // The widgets that use the old one take the new one before it goes
        // (they would fall back to JUCE's default look otherwise): those on
        // screen, and those given it that are not on the desktop now.
        repointLookAndFeel (*mc.mainLookAndFeel, *next);

        for (auto& user : mc.globalLookAndFeelUsers)
            if (auto* c = user.get(); c != nullptr && &c->getLookAndFeel() == mc.mainLookAndFeel.get())
                c->setLookAndFeel (next.get());

        // After the swap, next owns the old look-and-feel and deletes it when the lambda ends.
        // This must stay behind both loops above, or widgets would still point to a deleted
        // object.
        std::swap (mc.mainLookAndFeel, next);
    };

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        swapLookAndFeel (*this);
        return;
    }

    // The controller may be deleted before the message arrives. The weak reference then answers
    // null and the swap is dropped.
    juce::WeakReference<MainController> weakThis (this);

    juce::MessageManager::callAsync ([weakThis, swapLookAndFeel]
    {
        if (auto* mc = weakThis.get())
            swapLookAndFeel (*mc);
    });
}

// Registers the widget as well as setting the look-and-feel: a widget that is off the desktop
// during a swap is reached only through this list.
void MainController::useGlobalLookAndFeel (juce::Component& widget)
{
    if (&widget.getLookAndFeel() != mainLookAndFeel.get())
        widget.setLookAndFeel (mainLookAndFeel.get());

    auto& users = globalLookAndFeelUsers;
    // Entries of deleted widgets have turned null. Dropping them on each registration keeps the
    // list from growing as widgets come and go.
    users.erase (std::remove_if (users.begin(), users.end(), [] (const auto& u) { return u == nullptr; }), users.end());

    if (std::none_of (users.begin(), users.end(), [&widget] (const auto& u) { return u == &widget; }))
        users.emplace_back (&widget);
}

// Adds up widths for height 1 and scales once. Kerning is a fraction of the height and counts
// after each character, the last one too: three characters of 0.5 with kerning 0.1 at height 20
// give (1.5 + 0.3) * 20 = 36.
float MainController::getStringWidthForFont (const juce::String& text, const juce::String& fontName, float height,
                                             float kerning) const
{
    const juce::ScopedReadLock sl (getControllerFontLock());
    // The entry points into the controller's font list, so the read lock has to be held until the
    // loop is done.
    const auto* entry = &findFontEntry (fontName);
    float width = 0.0f;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        width += entry->getCharacterWidth (p.getAndAdvance()) + kerning;

    return width * height;
}

// Takes no lock and returns a reference into the entries, so the caller must hold the font lock
// for as long as it uses the result. An unknown name gives the default entry, never a failure.
const MainController::CustomFontEntry& MainController::findFontEntry (const juce::String& fontName) const
{
    for (const auto& e : customFontEntries)
        if (e.getKey() == fontName || (e.typeface != nullptr && e.typeface->getName() == fontName))
            return e;

    return defaultFontEntry;
}

juce::Font MainController::getMeasuringFont (const juce::String& fontName, float height, float kerning) const
{
    juce::Typeface::Ptr typeface;

    {
        const juce::ScopedReadLock sl (getControllerFontLock());
        typeface = findFontEntry (fontName).typeface;
    }

    // The font keeps its typeface alive once the entries change.
    juce::Font font = typeface != nullptr ? juce::Font (typeface) : juce::Font();
    return font.withHeight (height).withExtraKerningFactor (kerning);
}

// Adds to what the array already holds; names already in it are not repeated.
void MainController::getAllFontNames (juce::StringArray& names) const
{
    const juce::ScopedReadLock sl (getControllerFontLock());
    for (const auto& e : customFontEntries)
        names.addIfNotAlreadyThere (e.getKey());
}

namespace
{

// A code font size the editors can lay out: a stored or entered size of
// any magnitude ends up within 14 ... 1000.
float limitCodeFontSize (float size) noexcept
{
    return juce::jlimit (14.0f, 1000.0f, size);
}

} // namespace

float MainController::getCodeFontSize() const
{
    // NaN marks that no size has been set through setGlobalCodeFontSize. Until then each call
    // reads the setting again, with 17 as the fallback, and so follows a change to it.
    if (const auto stored = globalCodeFontSize.load(); ! std::isnan (stored))
        return stored;

    // A stored number beyond the range of float stays a finite size.
    return limitCodeFontSize (ValueTreeReader::toFloat (VantorSettings::Data::readSetting (const_cast<MainController*> (this), "CodeFontSize"), 17.0f));
}

void MainController::setGlobalCodeFontSize (float newSize)
{
    // NaN must not get into the atomic, where it would read as "not set"; an infinite size is
    // refused too, leaving the present size as it is.
    if (! std::isfinite (newSize))
        return;

    const auto size = limitCodeFontSize (newSize);
    // Stored before the synchronous message, so a listener that calls getCodeFontSize already
    // reads the new size.
    globalCodeFontSize.store (size);
    codeFontSizeBroadcaster.sendMessage (juce::sendNotificationSync, size);
}

bool MainController::isCallStackEnabled() const
{
    // Through the checked flag read of every stored flag: a cast would read a
    // NaN as on and a text beyond the int range as off.
    return VantorSettings::toFlag (VantorSettings::Data::readSetting (const_cast<MainController*> (this), "EnableCallstack"));
}

double MainController::getCompileTimeout() const
{
    const auto stored = VantorSettings::Data::readSetting (const_cast<MainController*> (this), "CompileTimeout");
    // Whatever the setting holds, a script gets a timeout of at least 2.
    return juce::jmax (2.0, ValueTreeReader::toDouble (stored, 0.0, 3600.0, 5.0));
}

juce::String MainController::getGlobalScriptPath() const
{
    // A stored key without a value reads as undefined, whose text is
    // "undefined": no folder then.
    const auto stored = VantorSettings::Data::readSetting (const_cast<MainController*> (this), "GlobalScriptPath");
    return stored.isVoid() || stored.isUndefined() ? juce::String() : ValueTreeReader::toText (stored);
}

void MainController::refreshCallstackFlags()
{
    const auto enabled = isCallStackEnabled();

    if (auto* root = getRootChain())
    {
        // Compilations replace the engines under the same lock.
        LockHelpers::ScopedCheckedLock sl (this, LockHelpers::Type::ScriptLock);

        // Without the lock the engines could be replaced during the walk, so nothing is touched
        // and the processors keep the flags they have.
        if (sl.wasRefused())
            return;

        ProcessorIterator<Processor> it (root);

        while (auto* p = it.getNextProcessor())
            if (auto* scripted = dynamic_cast<JavascriptProcessor*> (p))
                scripted->applyCallStackFlag (enabled);
    }
}

//==============================================================================
// Other services.

juce::WeakReference<RLottieManager> MainController::getRLottieManager()
{
    if (rLottieManager == nullptr)
        rLottieManager = std::make_unique<VantorRLottieManager> (this);

    const auto& result = rLottieManager->getInitResult();

    // The failure is reported on every call that finds it, except while a critical custom error
    // shows, which this lesser message would otherwise replace.
    if (result.failed() && getCurrentOverlayState() != CriticalCustomErrorMessage)
        sendOverlayMessage (CustomErrorMessage, result.getErrorMessage());

    // The controller keeps ownership; callers get a reference that turns null once the manager is
    // deleted. It is handed out even when the initialisation failed.
    return juce::WeakReference<RLottieManager> (rLottieManager.get());
}

VantorJavascriptPreprocessor* MainController::getJavascriptPreprocessor()
{
    if (javascriptPreprocessor == nullptr)
        javascriptPreprocessor = new VantorJavascriptPreprocessor();

    return dynamic_cast<VantorJavascriptPreprocessor*> (javascriptPreprocessor.get());
}

int MainController::getNumActiveVoices() const
{
    const auto* root = getRootChain();
    return root != nullptr ? root->getNumActiveVoices() : 0;
}

// The colour lasts until it is set again or resetController turns the coloured keys back to
// transparent black.
void MainController::setKeyboardColour (int keyNumber, juce::Colour colour)
{
    keyboardState->setColourForSingleKey (keyNumber, colour);
}

//==============================================================================
// The buffer preview.

MainController::PreviewPlayer::PreviewPlayer (MainController& m)
    : mc (m)
{
}

MainController::PreviewPlayer::~PreviewPlayer()
{
    // An update still waiting on the message thread would otherwise call into a destroyed player.
    cancelPendingUpdate();
}

// The new data is allocated before the AudioLock is taken, so the lock covers only pointer moves
// and a few assignments. Starting during a fade cancels the fade and plays the new buffer from its
// first sample at full gain.
void MainController::PreviewPlayer::start (juce::AudioSampleBuffer&& newBuffer, double newSpeed, PreviewFunction newFunction)
{
    Data::Ptr newData (new Data());
    newData->buffer = std::move (newBuffer);

    // What is replaced goes after the lock.
    Data::Ptr oldData;
    PreviewFunction oldFunction;

    {
        LockHelpers::ScopedCheckedLock sl (&mc, LockHelpers::Type::AudioLock);
        oldData = std::move (data);
        data = std::move (newData);
        oldFunction = std::move (function);
        function = std::move (newFunction);
        speed = newSpeed;
        fadingOut = false;
        gain = 1.0f;
        position.store (0.0);
    }
}

// Answers idle if nothing plays, and fading if this call began the fade, which addTo then carries
// out. It answers stopped if the playback ended before the lock was taken or was already fading.
MainController::PreviewPlayer::StopResult MainController::PreviewPlayer::stop()
{
    if (position.load() == -1.0)
        return StopResult::idle;

    // Declared outside the locked scope, so that the function and whatever it captured are
    // destroyed after the AudioLock is released, on the early return as well.
    PreviewFunction oldFunction;

    {
        LockHelpers::ScopedCheckedLock sl (&mc, LockHelpers::Type::AudioLock);
        oldFunction = std::move (function);
        function = nullptr;

        // Checked a second time because the playback may have reached its end between the first
        // test and the lock.
        if (position.load() != -1.0 && ! fadingOut)
        {
            gain = 1.0f;
            fadingOut = true;
            return StopResult::fading;
        }
    }

    return StopResult::stopped;
}

juce::AudioSampleBuffer MainController::PreviewPlayer::getBufferCopy()
{
    // Only the pointer is taken under the lock. It keeps the data alive while the samples are
    // copied, even if the player lets go of it meanwhile.
    Data::Ptr current;

    {
        LockHelpers::ScopedCheckedLock sl (&mc, LockHelpers::Type::AudioLock);
        current = data;
    }

    // A buffer that was swapped in is never written again.
    return current != nullptr ? juce::AudioSampleBuffer (current->buffer) : juce::AudioSampleBuffer();
}

// Mixes the preview into the block and moves the position on, counted in source samples. It takes
// no lock itself, although start, stop and handleAsyncUpdate change the same fields under the
// AudioLock, so it has to run where that lock keeps them out.
void MainController::PreviewPlayer::addTo (juce::AudioSampleBuffer& block, int numSamples) noexcept
{
    auto pos = position.load();

    if (pos < 0.0 || data == nullptr)
        return;

    const auto& source = data->buffer;
    const auto length = source.getNumSamples();
    // A cleared buffer adds nothing, but the position still advances, so its preview lasts as long
    // as it should. A mono source reaches the first channel only.
    const auto numChannels = source.hasBeenCleared() ? 0 : juce::jmin (source.getNumChannels(), block.getNumChannels());
    numSamples = juce::jmin (numSamples, block.getNumSamples());

    int i = 0;

    for (; i < numSamples && pos < (double) length; ++i)
    {
        // Linear interpolation between neighbouring samples: at position 2.5 the output is halfway
        // between samples 2 and 3. Past the last sample there is no neighbour, so i1 stays on it;
        // with 100 samples, position 99.5 repeats sample 99.
        const auto i0 = (int) pos;
        const auto i1 = juce::jmin (i0 + 1, length - 1);
        const auto alpha = (float) (pos - (double) i0);

        for (int c = 0; c < numChannels; ++c)
        {
            const auto* s = source.getReadPointer (c);
            block.getWritePointer (c)[i] += s[i0] + alpha * (s[i1] - s[i0]);
        }

        pos += speed;
    }

    if (fadingOut)
    {
        const auto newGain = juce::jmax (0.0f, gain * fadeFactor);
        block.applyGainRamp (0, numSamples, gain, newGain);
        gain = newGain;

        // Moving the position to the end sends a finished fade through the same path as a buffer
        // that has played out.
        if (gain <= fadeEndGain)
            pos = (double) length;
    }

    if (pos >= (double) length)
    {
        // The buffer is emptied and the listeners told on the message thread.
        position.store (-1.0);
        // The position must be -1 before the update is triggered, since handleAsyncUpdate takes
        // any other value for a newly started preview and leaves it alone.
        triggerAsyncUpdate();
        return;
    }

    position.store (pos);
}

void MainController::PreviewPlayer::handleAsyncUpdate()
{
    Data::Ptr oldData;
    PreviewFunction oldFunction;

    {
        LockHelpers::ScopedCheckedLock sl (&mc, LockHelpers::Type::AudioLock);

        // A new preview started meanwhile: it is the one that plays now.
        if (position.load() != -1.0 || data == nullptr)
            return;

        oldData = std::move (data);
        oldFunction = std::move (function);
    }

    // Sent after the AudioLock is released, so listeners do not hold up the audio, and after the
    // data is gone, so getBufferCopy already answers an empty buffer.
    mc.sendPreviewStateChange (false, juce::AudioSampleBuffer());
}

void MainController::setBufferToPlay (const juce::AudioSampleBuffer& buffer, double sampleRate, PreviewFunction f)
{
    // Longer buffers are swapped in on the sample-loading thread while the
    // voices are killed.
    constexpr int maxSamplesStartedHere = 400000;

    juce::AudioSampleBuffer copy;
    copy.makeCopyOf (buffer);

    auto* guard = getKillStateHandlerIfBuilt();
    auto* root = getRootChain();

    // Up to and including 400000 samples the preview starts on the calling thread. Ten seconds at
    // 44100 Hz are 441000 samples and take the other way, unless there is no guard or root chain,
    // or this already is the sample-loading thread.
    if (buffer.getNumSamples() <= maxSamplesStartedHere || guard == nullptr || root == nullptr
        || guard->getCurrentThreadKind() == KillStateHandler::ThreadKind::SampleLoading)
    {
        startPreview (std::move (copy), sampleRate, std::move (f));
        return;
    }

    // Copies of the callable share this one buffer instead of duplicating its samples.
    auto shared = std::make_shared<juce::AudioSampleBuffer> (std::move (copy));

    guard->killVoicesAndCall (root, [shared, sampleRate, f] (Processor* p)
    {
        // The move empties the shared buffer, so this may run only once; returning Done ends the
        // job.
        p->getMainController()->startPreview (std::move (*shared), sampleRate, f);
        return Dispatchable::Status::Done;
    }, KillStateHandler::ThreadKind::SampleLoading);
}

void MainController::startPreview (juce::AudioSampleBuffer&& copy, double sampleRate, PreviewFunction f)
{
    // The preview is mixed in at the host's rate (before any oversampling).
    const auto outputRate = hostSampleRate.load();
    // Source samples per output sample: a 22050 Hz buffer at a host rate of 44100 Hz gives 0.5. An
    // unusable sample rate, or a host rate that is still 0, gives 1.0.
    const auto speed = std::isfinite (sampleRate) && sampleRate > 0.0 && outputRate > 0.0 ? sampleRate / outputRate : 1.0;

    previewPlayer->start (std::move (copy), speed, std::move (f));
    sendPreviewStateChange (true, previewPlayer->getBufferCopy());
}

void MainController::stopBufferToPlay()
{
    // A fade that has just begun is reported later by handleAsyncUpdate, when it has ended, and an
    // idle player has nothing to report.
    if (previewPlayer->stop() == PreviewPlayer::StopResult::stopped)
        sendPreviewStateChange (false, previewPlayer->getBufferCopy());
}

int MainController::getPreviewBufferPosition() const noexcept
{
    const auto position = previewPlayer->getPosition();
    return position < 0.0 ? -1 : (int) position;
}

void MainController::sendPreviewStateChange (bool isPlaying, const juce::AudioSampleBuffer& buffer)
{
    // Told under the lock, so that a listener that removes itself on
    // another thread (and is then deleted there) waits for a call that runs
    // (a copy: a listener may remove itself from its own call).
    const juce::ScopedLock sl (previewListenerLock);
    // The copy holds weak references, so a listener deleted during the round is skipped. One that
    // is removed but still alive gets this last call.
    const auto listeners = previewListeners;

    for (auto& ref : listeners)
        if (auto* l = ref.get())
            l->previewStateChanged (isPlaying, buffer);
}

void MainController::addPreviewListener (BufferPreviewListener* listener)
{
    if (listener == nullptr)
        return;

    {
        const juce::ScopedLock sl (previewListenerLock);

        if (! previewListeners.contains (listener))
            previewListeners.add (listener);
    }

    // Brings the new listener up to date at once, on the calling thread and outside the listener
    // lock. Adding a listener twice stores it once but calls it again here.
    listener->previewStateChanged (previewPlayer->getPosition() != -1.0, previewPlayer->getBufferCopy());
}

void MainController::removePreviewListener (BufferPreviewListener* listener)
{
    const juce::ScopedLock sl (previewListenerLock);
    previewListeners.removeIf ([listener] (const juce::WeakReference<BufferPreviewListener>& ref)
                               { return ref.get() == listener; });
}

} // namespace vantor

namespace vantor
{

ProjectDocDatabaseHolder& MainController::getProjectDocHolder()
{
    if (projectDocHolder == nullptr)
    {
        // The member is set before the database is rebuilt, so a call to this getter during the
        // rebuild finds the holder instead of making a second one. The first caller waits for the
        // whole rebuild.
        projectDocHolder = std::make_unique<ProjectDocDatabaseHolder> (this);
        projectDocHolder->rebuildDatabase();
        projectDocHolder->markFreshBuild();
    }

    return *projectDocHolder;
}

} // namespace vantor
