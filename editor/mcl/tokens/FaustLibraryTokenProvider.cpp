#include "editor/mcl/tokens/FaustLibraryTokenProvider.h"

namespace mcl
{

const char* const FaustLibraryTokenProvider::documentationBase = "https://faustlibraries.grame.fr";

namespace
{
// The libraries in table order: prefix, reference page, function names.
struct Library
{
    const char* prefix;
    const char* page;
    const char* names;
};

// clang-format off
const Library libraries[] = {
        { "aa", "aanl",
          "clip Rsqrt Rlog Rtan Racos Rasin Racosh Rcosh Rsinh Ratanh ADAA1 ADAA2 hardclip hardclip2 cubic1 parabolic parabolic2 hyperbolic hyperbolic2 sinarctan sinarctan2 tanh1 arctan arctan2 asinh1 asinh2 cosine1 cosine2 arccos arccos2 acosh1 acosh2 sine sine2 arcsin arcsin2 tangent atanh1 atanh2" },
        { "an", "analyzers",
          "abs_envelope_rect abs_envelope_tau abs_envelope_t60 abs_envelope_t19 amp_follower amp_follower_ud amp_follower_ar ms_envelope_rect ms_envelope_tau ms_envelope_t60 ms_envelope_t19 rms_envelope_rect rms_envelope_tau rms_envelope_t60 rms_envelope_t19 mth_octave_analyzer mth_octave_spectral_level6e [third|half]_octave_[analyzer|filterbank] analyzer ifft" },
        { "ba", "basics",
          "samp2sec sec2samp db2linear linear2db lin2LogGain log2LinGain tau2pole pole2tau midikey2hz hz2midikey semi2ratio ratio2semi pianokey2hz hz2pianokey countdown countup sweep time ramp line tempo period pulse pulsen cycle beat pulse_countup pulse_countdown pulse_countup_loop resetCtr pulse_countdown_loop count take subseq tabulate if selector select2stereo selectn selectmulti selectoutn latch sAndH downSample peakhold peakholder impulsify automat bpf listInterp bypass1 bypass2 bypass1to2 bypass_fade toggle on_and_off slidingReduce slidingSum slidingSump slidingMax slidingMin slidingMean slidingMeanp slidingRMSp parallelOp parallelMax parallelMin parallelMean parallelRMS" },
        { "co", "compressors",
          "peak_compression_gain_mono peak_compression_gain_N_chan FFcompressor_N_chan FBcompressor_N_chan FBFFcompressor_N_chan RMS_compression_gain_mono RMS_compression_gain_N_chan RMS_FBFFcompressor_N_chan RMS_FBcompressor_peak_limiter_N_chan compressor_lad_mono compressor_mono compressor_stereo compression_gain_mono limiter_1176_R4_mono limiter_1176_R4_stereo limiter_lad_N limiter_lad_mono limiter_lad_stereo limiter_lad_quad limiter_lad_bw" },
        { "de", "delays",
          "delay sdelay fdelay[n] fdelay[n]a" },
        { "dm", "demos",
          "mth_octave_spectral_level_demo parametric_eq_demo spectral_tilt_demo cubicnl_demo gate_demo compressor_demo moog_vcf_demo wah4_demo crybaby_demo flanger_demo phaser2_demo freeverb_demo stereo_reverb_tester fdnrev0_demo zita_rev_fdn_demo zita_light zita_rev1 dattorro_rev_demo jprev_demo greyhole_demo sawtooth_demo virtual_analog_oscillator_demo velvet_noise_demo latch_demo envelopes_demo fft_spectral_level_demo reverse_echo_demo(nChans) pospass_demo exciter vocoder_demo" },
        { "dx", "dx7",
          "dx7_ampf dx7_egraterisef dx7_egraterisepercf dx7_egratedecayf dx7_egratedecaypercf dx7_eglv2peakf dx7_velsensf dx7_fdbkscalef dx7_op dx7_algo dx7_ui" },
        { "en", "envelopes",
          "smoothEnvelope ar arfe are asr adsr adsre asre dx7envelope" },
        { "fd", "fds",
          "model1D model2D stairsInterp1D stairsInterp2D linInterp1D linInterp2D stairsInterp1DOut stairsInterp2DOut linInterp1DOut stairsInterp2DOut route1D route2D schemePoint buildScheme1D buildScheme2D hammer bow" },
        { "fi", "filters",
          "zero pole integrator dcblockerat dcblocker lptN ff_comb ff_fcomb ffcombfilter fb_comb fb_fcomb rev1 allpass_comb allpass_fcomb rev2 iir fir notchw av2sv bvav2nuv iir_lat2 allpassnt iir_kl allpassnklt iir_lat1 allpassn1mt iir_nl allpassnnlt tf2np wgr nlf2 apnl allpassn allpassnn allpassnkl allpass1m tf1snp tf3slf tf1s tf2sb tf1sb resonlp resonhp resonbp lowpass highpass lowpass3e lowpass6e highpass3e highpass6e bandpass bandstop bandpass6e bandpass12e pospass low_shelf high_shelf peak_eq peak_eq_cq peak_eq_rm spectral_tilt levelfilter levelfilterN mth_octave_filterbank[n] filterbank filterbanki svf avg_rect" },
        { "ho", "hoa",
          "encoder decoder decoderStereo optimBasic optimMaxRe optimInPhase wider map rotate encoder3D optimBasic3D optimMaxRe3D optimInPhase3D" },
        { "it", "interpolators",
          "interpolate_linear interpolate_cosine interpolate_cubic interpolator_two_points interpolator_linear interpolator_cosine interpolator_four_points interpolator_cubic interpolator_select" },
        { "ma", "maths",
          "SR T BS PI E EPSILON MIN MAX FTZ copysign neg sub(x,y) inv cbrt hypot ldexp scalb log1p logb ilogb log2 expm1 acosh asinh atanh sinh cosh tanh erf erfc gamma lgamma J0 J1 Jn Y0 Y1 Yn np2 frac modulo isnan isinf chebychev chebychevpoly diffn signum nextpow2 zc" },
        { "mi", "mi",
          "initState mass oscil ground posInput spring damper springDamper nlSpringDamper2 nlSpringDamper3 nlSpringDamperClipped nlPluck nlBow collision nlCollisionClipped" },
        { "ef", "misceffects",
          "cubicnl gate_mono gate_stereo speakerbp piano_dispersion_filter stereo_width mesh_square reverseEchoN(nChans,delay) reverseDelayRamped(delay,phase) uniformPanToStereo(nChans) echo transpose" },
        { "os", "oscillators",
          "sinwaveform coswaveform phasor hs_phasor hsp_phasor oscsin hs_oscsin osccos hs_osccos oscp osci osc lf_imptrain lf_pulsetrainpos lf_pulsetrain lf_squarewavepos lf_squarewave lf_trianglepos lf_triangle lf_rawsaw lf_sawpos lf_sawpos_phase lf_sawpos_reset lf_sawpos_phase_reset lf_saw sawNp saw2dpw saw3 sawtooth saw2f2 saw2f4 pulsetrainN pulsetrain squareN square impulse imptrainN imptrain triangleN triangle oscb oscrq oscrs oscrc oscs quadosc oscwc oscws oscq oscw CZsaw CZsawP CZsquare CZsquareP CZpulse CZpulseP CZsinePulse CZsinePulseP CZhalfSine CZhalfSineP CZresSaw CZresTriangle CZresTrap polyblep polyblep_saw polyblep_square polyblep_triangle" },
        { "no", "noises",
          "noise multirandom multinoise noises randomseed rnoise rmultirandom rmultinoise rnoises pink_noise pink_noise_vm sparse_noise velvet_noise_vm gnoise" },
        { "pf", "phaflangers",
          "flanger_mono flanger_stereo phaser2_mono phaser2_stereo" },
        { "pl", "platform",
          "SR BS tablesize" },
        { "pm", "physmodels",
          "speedOfSound maxLength f2l l2f l2s basicBlock chain inLeftWave inRightWave in outLeftWave outRightWave out terminations lTermination rTermination closeIns closeOuts endChain waveguideN waveguide bridgeFilter modeFilter stringSegment openString nylonString steelString openStringPick openStringPickUp openStringPickDown ksReflexionFilter rStringRigidTermination lStringRigidTermination elecGuitarBridge elecGuitarNuts guitarBridge guitarNuts idealString ks ks_ui_MIDI elecGuitarModel elecGuitar elecGuitar_ui_MIDI guitarBody guitarModel guitar guitar_ui_MIDI nylonGuitarModel nylonGuitar nylonGuitar_ui_MIDI modeInterpRes modularInterpBody modularInterpStringModel modularInterpInstr modularInterpInstr_ui_MIDI bowTable violinBowTable bowInteraction violinBow violinBowedString violinNuts violinBridge violinBody violinModel violin_ui violin_ui_MIDI openTube reedTable fluteJetTable brassLipsTable clarinetReed clarinetMouthPiece brassLips fluteEmbouchure wBell fluteHead fluteFoot clarinetModel clarinetModel_ui clarinet_ui clarinet_ui_MIDI brassModel brassModel_ui brass_ui brass_ui_MIDI fluteModel fluteModel_ui flute_ui flute_ui_MIDI impulseExcitation strikeModel strike pluckString blower blower_ui djembeModel djembe djembe_ui_MIDI marimbaBarModel marimbaResTube marimbaModel marimba marimba_ui_MIDI churchBellModel churchBell churchBell_ui englishBellModel englishBell englishBell_ui frenchBellModel frenchBell frenchBell_ui germanBellModel germanBell germanBell_ui russianBellModel russianBell russianBell_ui standardBellModel standardBell standardBell_ui formantValues voiceGender skirtWidthMultiplier autobendFreq vocalEffort fof fofSH fofCycle fofSmooth formantFilterFofCycle formantFilterFofSmooth formantFilterBP formantFilterbank formantFilterbankFofCycle formantFilterbankFofSmooth formantFilterbankBP SFFormantModel SFFormantModelFofCycle SFFormantModelFofSmooth SFFormantModelBP SFFormantModelFofCycle_ui SFFormantModelFofSmooth_ui SFFormantModelBP_ui SFFormantModelFofCycle_ui_MIDI SFFormantModelFofSmooth_ui_MIDI SFFormantModelBP_ui_MIDI allpassNL" },
        { "qu", "quantizers",
          "quantize quantizeSmoothed ionian dorian phrygian lydian mixo eolian locrian pentanat kumoi natural dodeca dimin penta" },
        { "rm", "reducemaps",
          "reduce reducemap" },
        { "re", "reverbs",
          "jcrev satrev fdnrev0 zita_rev_fdn zita_rev1_stereo zita_rev1_ambi mono_freeverb stereo_freeverb dattorro_rev dattorro_rev_default jpverb greyhole" },
        { "ro", "routes",
          "cross crossnn crossn1 cross1n crossNM interleave butterfly hadamard recursivize bubbleSort" },
        { "sp", "spats",
          "panner spat stereoize" },
        { "si", "signals",
          "bus block interpolate smoo polySmooth smoothAndH bsmooth dot smooth cbus cmul cconj lag_ud rev" },
        { "so", "soundfiles",
          "loop loop_speed loop_speed_level" },
        { "sy", "synths",
          "popFilterPerc dubDub sawTrombone combString additiveDrum fm kick clap hat" },
        { "ve", "vaeffects",
          "moog_vcf moog_vcf_2b[n] moogLadder moogHalfLadder diodeLadder korg35LPF korg35HPF oberheim oberheimBSF oberheimBPF oberheimHPF oberheimLPF sallenKeyOnePoleHPF sallenKey2ndOrder sallenKey2ndOrderLPF sallenKey2ndOrderBPF sallenKey2ndOrderHPF wah4 autowah crybaby vocoder" },
        { "vl", "version",
          "version" },
        { "wa", "webaudio",
          "lowpass2 highpass2 bandpass2 notch2 allpass2 peaking2 lowshelf2 highshelf2" },
        { "wd", "wdmodels",
          "resistor resistor_Vout resistor_Iout u_voltage u_current resVoltage resVoltage_Vout u_resVoltage resCurrent u_resCurrent u_switch capacitor capacitor_Vout inductor inductor_Vout u_idealDiode u_chua lambert u_diodePair u_diodeSingle u_diodeAntiparallel u_parallel2Port parallel2Port u_series2Port series2Port parallelCurrent seriesVoltage u_transformer transformer u_transformerActive transformerActive parallel series u_sixportPassive genericNode genericNode_Vout genericNode_Iout u_genericNode builddown buildup getres parres buildout buildtree" },
};
// clang-format on

// Usage lines that differ from the name (an empty one inserts the name).
// Each is looked up once per entry (the second stairsInterp2DOut has its
// own).
struct Code
{
    const char* name;
    int occurrence;
    const char* code;
};

const Code codes[] = {
    { "aa.clip", 0, "" },
    { "aa.hardclip", 0, "aa.aa.hardclip" },
    { "aa.parabolic2", 0, "_ : aa.parabolic : _" },
    { "ba.sec2samp", 0, "ba.sec2samp(d)" },
    { "fd.stairsInterp2DOut", 0, "fd.stairsInterp2DOut(pointsX,pointsY,pointX,pointY)" },
    { "fd.stairsInterp2DOut", 1, "si.bus(pointsX*pointsY) : linInterp2DOut(pointsX,pointsY,pointX,pointY) : _" },
    { "pm)modalModel", 0, "_" },
    { "wd.resistor", 0, "r1(i) = resistor(i, R);" },
    { "wd.buildtree", 0, "wd.buildtree(A" },
};

juce::String codeOf (const juce::String& name, int occurrence)
{
    for (const auto& c : codes)
        if (name == c.name && occurrence == c.occurrence)
            return c.code;

    return name;
}

juce::String linkOf (const juce::String& page, const juce::String& anchorName)
{
    return juce::String (FaustLibraryTokenProvider::documentationBase) + "/libs/" + page + "/#"
           + anchorName.removeCharacters (".").toLowerCase();
}
} // namespace

juce::Array<FaustLibraryTokenProvider::LibraryEntry> FaustLibraryTokenProvider::createLibraryEntries()
{
    juce::Array<LibraryEntry> entries;
    juce::StringArray seen;

    auto add = [&] (const juce::String& name, const juce::String& page, const juce::String& anchorName)
    {
        const auto occurrence = seen.indexOf (name) >= 0 ? 1 : 0;
        seen.add (name);
        entries.add ({ name, codeOf (name, occurrence), linkOf (page, anchorName) });
    };

    for (const auto& library : libraries)
    {
        const auto names = juce::StringArray::fromTokens (library.names, " ", {});
        const auto prefix = juce::String (library.prefix) + ".";

        for (const auto& n : names)
        {
            const auto name = prefix + n;
            // This entry links to the anchor of its two-point sibling.
            add (name, library.page, name == "it.interpolator_four_points" ? "it.interpolator_two_points" : name);
        }

        // The modal model row stands after the last physical model.
        if (prefix == "pm.")
            add ("pm)modalModel", library.page, "pm)modalModel");
    }

    return entries;
}

//==============================================================================
FaustLibraryTokenProvider::LibraryToken::LibraryToken (const LibraryEntry& entry)
    : Token (entry.name),
      code (entry.code.isEmpty() ? entry.name : entry.code)
{
    description << "`" << entry.code << "`  \nReference: [" << entry.name << "](" << entry.link << ")";
    priority = 5;
    colour = juce::Colour (0xFF772299);
}

bool FaustLibraryTokenProvider::LibraryToken::isMatch (const juce::String& input, const juce::String& previousToken,
                                                       int) const
{
    if (previousToken.isEmpty())
        return matchesText (input, text);

    if (! text.startsWith (previousToken))
        return false;

    return matchesText (input, text.substring (previousToken.length()));
}

namespace
{
juce::String afterLastDot (const juce::String& code, const juce::String& input)
{
    if (! input.containsChar ('.'))
        return code;

    return code.containsChar ('.') ? code.fromLastOccurrenceOf (".", false, false) : code;
}
} // namespace

juce::String FaustLibraryTokenProvider::LibraryToken::getTextToInsert (const juce::String& input) const
{
    return afterLastDot (code, input);
}

FaustLibraryTokenProvider::OperatorToken::OperatorToken (const juce::String& op, const juce::String& c,
                                                         const juce::String& help)
    : Token (op),
      code (c)
{
    description << "> `" << code << "`  \n" << help;
    priority = 1000;
    colour = juce::Colour (0xFF44AA99);
}

juce::Array<juce::Range<int>> FaustLibraryTokenProvider::OperatorToken::getParameterRanges (const juce::String&) const
{
    juce::Array<juce::Range<int>> ranges;

    for (auto letter : { 'A', 'B' })
        if (const auto at = code.indexOfChar ((juce::juce_wchar) letter); at >= 0)
            ranges.add ({ at, at + 1 });

    return ranges;
}

juce::String FaustLibraryTokenProvider::OperatorToken::getTextToInsert (const juce::String& input) const
{
    return afterLastDot (code, input);
}

template <int QuoteFirst>
FaustLibraryTokenProvider::UISnippet<QuoteFirst>::UISnippet (const juce::String& name, const juce::String& help,
                                                             const juce::StringArray& args)
    : Token (name),
      arguments (args)
{
    description << "> `" << getTextToInsert ({}) << "`  \n" << help;
    priority = QuoteFirst != 0 ? 50 : 60;
    colour = juce::Colour (QuoteFirst != 0 ? 0xFF8833AA : 0xFF1499CC);
}

template <int QuoteFirst>
juce::String FaustLibraryTokenProvider::UISnippet<QuoteFirst>::getTextToInsert (const juce::String&) const
{
    auto args = arguments;

    if (QuoteFirst != 0 && ! args.isEmpty())
    {
        auto& first = args.getReference (0);

        if (! first.startsWithChar ('"'))
            first = "\"" + first;

        if (first.length() < 2 || ! first.endsWithChar ('"'))
            first << "\"";
    }

    return text + "(" + args.joinIntoString (", ") + ")";
}

template struct FaustLibraryTokenProvider::UISnippet<0>;
template struct FaustLibraryTokenProvider::UISnippet<1>;

//==============================================================================
void FaustLibraryTokenProvider::collectTokens (TokenCollection::List& tokens)
{
    {
        const auto entries = createLibraryEntries();

        for (const auto& e : entries)
            tokens.add (new LibraryToken (e));
    }

    struct Operator
    {
        const char* op;
        const char* code;
        const char* help;
    };

    for (const auto& o : {
             Operator { ",", "(A, B)", "The parallel composition (e.g., (A,B)) is places the two block-diagrams one on top of the other, without connections. The inputs of the resulting block-diagram are the inputs of A and B. The outputs of the resulting block-diagram are the outputs of A and B." },
             Operator { ":", "(A : B)", "The sequential composition (e.g., A:B) expects:  \n`outputs(A)=inputs(B)`  \nIt connects each output of A to the corresponding input of B. Sequential composition is an associative operation: `(A:(B:C))` and `((A:B):C)` are equivalents." },
             Operator { "<:", "(A <: B)", "The split composition operator is used to distribute the outputs of A to the inputs of B. For the operation to be valid, the number of inputs of B must be a multiple of the number of outputs of A:  \n> `outputs(A).k = inputs(B)`" },
             Operator { ":>", "(A :> B)", "The merge composition is the opposite of the split composition. The number of outputs of **A** must be a multiple of the number of inputs of **B**:  \n> `outputs(A)=k.inputs(B)`" },
             Operator { "~", "(A ~ B)", "The recursive composition is used to create cycles in the block-diagram in order to express recursive computations. Each input of **B** is connected to the corresponding output of **A** via an implicit 1-sample delay:  \n> `A[i]->Z-1[i]B`  \nand each output of **B** is connected to the corresponding input of **A**:  \n> `B[i]->[i]A`  \nThe inputs of the resulting block diagram are the remaining unconnected inputs of **A**. The outputs are all the outputs of **A**." },
             Operator { "@", "@(A)", "**@** is used to express a delay with an arbitrary number of samples. A delay expressed with **@** doesn't have to be fixed but it must be bounded and cannot be negative." },
         })
        tokens.add (new OperatorToken (o.op, o.code, o.help));

    const juce::StringArray slider { "label", "init", "min", "max", "step" };
    const juce::StringArray label { "label" };
    const juce::StringArray group { "label", "x" };
    const juce::StringArray bargraph { "label", "min", "max" };

    struct Primitive
    {
        const char* name;
        const juce::StringArray* arguments;
        const char* help;
    };

    for (const auto& p : {
             Primitive { "hslider", &slider, "The hslider primitive implements a horizontal slider." },
             Primitive { "vslider", &slider, "The hslider primitive implements a vertical slider." },
             Primitive { "nentry", &slider, "The nentry primitive implements a numerical entry." },
             Primitive { "button", &label, "The button primitive implements a button." },
             Primitive { "checkbox", &label, "The checkbox primitive implements a checkbox/toggle." },
             Primitive { "hgroup", &group, "The hgroup primitive implements a horizontal group. A group contains other UI elements that can also be groups. hgroup is not a signal processor per se and is just a way to label/delimitate part of a Faust code." },
             Primitive { "vgroup", &group, "The vgroup primitive implements a vertical group. A group contains other UI elements that can also be groups. vgroup is not a signal processor per se and is just a way to label/delimitate part of a Faust code." },
             Primitive { "tgroup", &group, "The tgroup primitive implements a tab group. Tab groups can be used to group UI elements in tabs in the interface. A group contains other UI elements that can also be groups. tgroup is not a signal processor per se and is just a way to label/delimitate part of a Faust code." },
             Primitive { "vbargraph", &bargraph, "The vbargraph primitive implements a vertical bar-graph (typically a meter displaying the level of a signal)." },
             Primitive { "hbargraph", &bargraph, "The hbargraph primitive implements a horizontal bar-graph (typically a meter displaying the level of a signal)." },
         })
        tokens.add (new UISnippet<1> (p.name, p.help, *p.arguments));

    const juce::StringArray iteration { "iterator", "numIterations", "expression" };

    for (const auto& i : {
             std::pair<const char*, const char*> { "par", "The **par** iteration can be used to duplicate an expression in parallel:  \n`A1, A2, ... An`" },
             std::pair<const char*, const char*> { "seq", "The **seq** iteration can be used to duplicate an expression in series:  \n`A1 : A2 : ... An`" },
             std::pair<const char*, const char*> { "sum", "The **sum** iteration can be used to duplicate an expression as a sum:  \n`A1 + A2 + ... An`" },
             std::pair<const char*, const char*> { "prod", "The **prod** iteration can be used to duplicate an expression as a product:  \n`A1 * A2 * ... An`" },
         })
        tokens.add (new UISnippet<0> (i.first, i.second, iteration));
}

} // namespace mcl
