/*
 * Produces the completion tokens for Faust code: library functions, composition operators, user
 * interface primitives and iterations. Two static tables drive the library part, one giving the
 * names and their order, the other the usage line of each name; they are joined on the full
 * prefixed name when the entries are built. Each entry then becomes a token that links to the
 * reference and works out, from what was typed, how much of its usage line to insert. Operators
 * and snippets come from small tables inside collectTokens instead. Nothing is cached between
 * builds, so the lookup that hands out usage lines starts afresh each time.
 */
#include "editor/mcl/tokens/FaustLibraryTokenProvider.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace mcl
{

// Root of the reference links. linkOf appends a path that begins with a slash, so this must end
// without one. It has to stay reachable from outside the class, because linkOf is a free function
// that reads it by its qualified name.
const char* const FaustLibraryTokenProvider::documentationBase = "https://faustlibraries.grame.fr";

namespace
{
// The libraries in table order: prefix, reference page, function names.
struct Library
{
    // Short name without its dot. createLibraryEntries adds the dot, so "ba" becomes "ba." and the
    // name "take" turns into "ba.take". The value "pm" is also tested for there, so changing that
    // prefix here alone would drop the extra modal model entry.
    const char* prefix;
    // Path segment of the link, which cannot be derived from the prefix: "ef" goes with
    // "misceffects" and "aa" with "aanl". It goes into the link exactly as written, while the
    // anchor that follows it is put in lower case.
    const char* page;
    // All names of the library in one string, without prefix and separated by exactly one space.
    // The text is split at every space, so a doubled space would produce an empty name that has no
    // usage line. A name therefore cannot contain a space, but it may hold brackets, bars, commas
    // or parentheses, as "sub(x,y)" does. A name may be repeated, and each occurrence makes an
    // entry of its own.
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

// Every entry's usage line, by name, stored as the reference gives it: mostly
// a call with its parameter names, some cut short or with a doubled prefix,
// the name alone for constants and ready-made instruments, empty where the
// reference shows none (the name is inserted then). The name that occurs
// twice has its two lines in the order of its entries.
struct Code
{
    // Lookup key: prefix, dot and name, spelled exactly as createLibraryEntries composes it, with
    // the same case and the same parentheses. "ma.sub(x,y)" is found only because both tables keep
    // the parameter list as part of the name. The key "pm)modalModel" has another shape and is
    // asked for literally.
    const char* name;
    // A string literal with static storage, so the lookup can keep the bare pointer. An empty line
    // is a valid value and differs from having no row at all: LibraryToken replaces an empty line
    // with the name, whereas a name without a row trips an assertion in CodeLookup::next. Keep the
    // text plain ASCII, which is what juce::String expects of a const char pointer.
    const char* code;
};

// The rows need not follow the order of the library table, because they are reached through a map;
// the opening ones already mix several libraries. Order matters only between rows that share a
// name: the first "fd.stairsInterp2DOut" in the name list receives the upper row and the second
// receives the lower one. A new library function needs both a name in the table above and a row
// here.
const Code codes[] = {
    { "aa.clip", "" },
    { "aa.hardclip", "aa.aa.hardclip" },
    { "aa.parabolic2", "_ : aa.parabolic : _" },
    { "ba.sec2samp", "ba.sec2samp(d)" },
    { "fd.stairsInterp2DOut", "fd.stairsInterp2DOut(pointsX,pointsY,pointX,pointY)" },
    { "fd.stairsInterp2DOut", "si.bus(pointsX*pointsY) : linInterp2DOut(pointsX,pointsY,pointX,pointY) : _" },
    { "pm)modalModel", "_" },
    { "wd.resistor", "r1(i) = resistor(i, R);" },
    { "wd.buildtree", "wd.buildtree(A" },
    { "aa.Rsqrt", "" },
    { "aa.Rlog", "" },
    { "aa.Rtan", "" },
    { "aa.Racos", "" },
    { "aa.Rasin", "" },
    { "aa.Racosh", "" },
    { "aa.Rcosh", "" },
    { "aa.Rsinh", "" },
    { "aa.Ratanh", "" },
    { "aa.ADAA1", "" },
    { "aa.ADAA2", "" },
    { "aa.hardclip2", "_ : aa.hardclip2 : _" },
    { "aa.cubic1", "_ : aa.cubic1 : _" },
    { "aa.parabolic", "_ : aa.parabolic : _" },
    { "aa.hyperbolic", "_ : aa.hyperbolic : _" },
    { "aa.hyperbolic2", "_ : aa.hyperbolic2 : _" },
    { "aa.sinarctan", "_ : aa.sinarctan : _" },
    { "aa.sinarctan2", "_ : aa.sinarctan2 : _" },
    { "aa.tanh1", "_ : aa.tanh1 : _" },
    { "aa.arctan", "_ : aa.arctan : _" },
    { "aa.arctan2", "_ : aa.arctan2 : _" },
    { "aa.asinh1", "_ : aa.asinh1 : _" },
    { "aa.asinh2", "_ : aa.asinh2 : _" },
    { "aa.cosine1", "_ : aa.cosine1 : _" },
    { "aa.cosine2", "_ : aa.cosine2 : _" },
    { "aa.arccos", "_ : aa.arccos : _" },
    { "aa.arccos2", "_ : aa.arccos2 : _" },
    { "aa.acosh1", "_ : aa.acosh1 : _" },
    { "aa.acosh2", "_ : aa.acosh2 : _" },
    { "aa.sine", "_ : aa.sine : _" },
    { "aa.sine2", "_ : aa.sine2 : _" },
    { "aa.arcsin", "_ : aa.arcsin : _" },
    { "aa.arcsin2", "_ : aa.arcsin2 : _" },
    { "aa.tangent", "_ : aa.tangent : _" },
    { "aa.atanh1", "_ : aa.atanh1 : _" },
    { "aa.atanh2", "_ : aa.atanh2 : _" },
    { "an.abs_envelope_rect", "an.abs_envelope_rect(period)" },
    { "an.abs_envelope_tau", "an.abs_envelope_tau(period)" },
    { "an.abs_envelope_t60", "an.abs_envelope_t60(period)" },
    { "an.abs_envelope_t19", "an.abs_envelope_t19(period)" },
    { "an.amp_follower", "an.amp_follower(rel)" },
    { "an.amp_follower_ud", "an.amp_follower_ud(att,rel)" },
    { "an.amp_follower_ar", "an.amp_follower_ar(att,rel)" },
    { "an.ms_envelope_rect", "an.ms_envelope_rect(period)" },
    { "an.ms_envelope_tau", "an.ms_envelope_tau(period)" },
    { "an.ms_envelope_t60", "an.ms_envelope_t60(period)" },
    { "an.ms_envelope_t19", "an.ms_envelope_t19(period)" },
    { "an.rms_envelope_rect", "an.rms_envelope_rect(period)" },
    { "an.rms_envelope_tau", "an.rms_envelope_tau(period)" },
    { "an.rms_envelope_t60", "an.rms_envelope_t60(period)" },
    { "an.rms_envelope_t19", "an.rms_envelope_t19(period)" },
    { "an.mth_octave_analyzer", "an.mth_octave_analyzer(O,M,ftop,N)" },
    { "an.mth_octave_spectral_level6e", "an.mth_octave_spectral_level6e(M,ftop,N,tau,dB_offset)" },
    { "an.[third|half]_octave_[analyzer|filterbank]", "" },
    { "an.analyzer", "an.analyzer(O,freqs)" },
    { "an.ifft", "an.ifft(N)" },
    { "ba.samp2sec", "ba.samp2sec(n)" },
    { "ba.db2linear", "ba.db2linear(l)" },
    { "ba.linear2db", "ba.linear2db(g)" },
    { "ba.lin2LogGain", "ba.lin2LogGain(n)" },
    { "ba.log2LinGain", "ba.log2LinGain(n)" },
    { "ba.tau2pole", "ba.tau2pole(tau)" },
    { "ba.pole2tau", "ba.pole2tau(pole)" },
    { "ba.midikey2hz", "ba.midikey2hz(mk)" },
    { "ba.hz2midikey", "ba.hz2midikey(freq)" },
    { "ba.semi2ratio", "ba.semi2ratio(semi)" },
    { "ba.ratio2semi", "ba.ratio2semi(ratio)" },
    { "ba.pianokey2hz", "ba.pianokey2hz(pk)" },
    { "ba.hz2pianokey", "ba.hz2pianokey(freq)" },
    { "ba.countdown", "ba.countdown(n,trig)" },
    { "ba.countup", "ba.countup(n,trig)" },
    { "ba.sweep", "ba.sweep(period,run)" },
    { "ba.time", "ba.time" },
    { "ba.ramp", "ba.ramp(n)" },
    { "ba.line", "ba.line(n,x)" },
    { "ba.tempo", "ba.tempo(t)" },
    { "ba.period", "ba.period(p)" },
    { "ba.pulse", "ba.pulse(p)" },
    { "ba.pulsen", "ba.pulsen(n,p)" },
    { "ba.cycle", "ba.cycle(n)" },
    { "ba.beat", "ba.beat(t)" },
    { "ba.pulse_countup", "ba.pulse_countup(trig)" },
    { "ba.pulse_countdown", "ba.pulse_countdown(trig)" },
    { "ba.pulse_countup_loop", "ba.pulse_countup_loop(n,trig)" },
    { "ba.resetCtr", "ba.resetCtr(n,k)" },
    { "ba.pulse_countdown_loop", "ba.pulse_countdown_loop(n,trig)" },
    { "ba.count", "ba.count(l)" },
    { "ba.take", "ba.take(e,l)" },
    { "ba.subseq", "ba.subseq(l,p,n)" },
    { "ba.tabulate", "ba.tabulate(C,FX,S,r0,r1,x)" },
    { "ba.if", "ba.if(cond,then,else)" },
    { "ba.selector", "ba.selector(I,N)" },
    { "ba.select2stereo", "ba.select2stereo(bpc)" },
    { "ba.selectn", "ba.selectn(N,i)" },
    { "ba.selectmulti", "ba.selectmulti(n,lgen,id)" },
    { "ba.selectoutn", "ba.selectoutn(N,i)" },
    { "ba.latch", "ba.latch(trig,x)" },
    { "ba.sAndH", "ba.sAndH(trig)" },
    { "ba.downSample", "ba.downSample(freq)" },
    { "ba.peakhold", "ba.peakhold(mode)" },
    { "ba.peakholder", "ba.peakholder(holdTime)" },
    { "ba.impulsify", "_ : ba.impulsify : _" },
    { "ba.automat", "ba.automat(bps,size,init)" },
    { "ba.bpf", "ba.bpf" },
    { "ba.listInterp", "ba.listInterp(l,indx)" },
    { "ba.bypass1", "ba.bypass1(bpc,e)" },
    { "ba.bypass2", "ba.bypass2(bpc,e)" },
    { "ba.bypass1to2", "ba.bypass1to2(bpc,e)" },
    { "ba.bypass_fade", "ba.bypass_fade(n,b,e)" },
    { "ba.toggle", "_ : ba.toggle : _" },
    { "ba.on_and_off", "ba.on_and_off(a,b)" },
    { "ba.slidingReduce", "ba.slidingReduce(op,N,maxN,disabledVal)" },
    { "ba.slidingSum", "ba.slidingSum(N)" },
    { "ba.slidingSump", "ba.slidingSump(N,maxN)" },
    { "ba.slidingMax", "ba.slidingMax(N,maxN)" },
    { "ba.slidingMin", "ba.slidingMin(N,maxN)" },
    { "ba.slidingMean", "ba.slidingMean(N)" },
    { "ba.slidingMeanp", "ba.slidingMeanp(N,maxN)" },
    { "ba.slidingRMSp", "ba.slidingRMSp(N,maxN)" },
    { "ba.parallelOp", "ba.parallelOp(op,N)" },
    { "ba.parallelMax", "ba.parallelMax(N)" },
    { "ba.parallelMin", "ba.parallelMin(N)" },
    { "ba.parallelMean", "ba.parallelMean(N)" },
    { "ba.parallelRMS", "ba.parallelRMS(N)" },
    { "co.peak_compression_gain_mono", "co.peak_compression_gain_mono(strength,thresh,att,rel,knee,prePost)" },
    { "co.peak_compression_gain_N_chan", "co.peak_compression_gain_N_chan(strength,thresh,att,rel,knee,prePost,link,N)" },
    { "co.FFcompressor_N_chan", "co.FFcompressor_N_chan(strength,thresh,att,rel,knee,prePost,link,meter,N)" },
    { "co.FBcompressor_N_chan", "co.FBcompressor_N_chan(strength,thresh,att,rel,knee,prePost,link,meter,N)" },
    { "co.FBFFcompressor_N_chan", "co.FBFFcompressor_N_chan(strength,thresh,att,rel,knee,prePost,link,FBFF,meter,N)" },
    { "co.RMS_compression_gain_mono", "co.RMS_compression_gain_mono(strength,thresh,att,rel,knee,prePost)" },
    { "co.RMS_compression_gain_N_chan", "co.RMS_compression_gain_N_chan(strength,thresh,att,rel,knee,prePost,link,N)" },
    { "co.RMS_FBFFcompressor_N_chan", "co.RMS_FBFFcompressor_N_chan(strength,thresh,att,rel,knee,prePost,link,FBFF,meter,N)" },
    { "co.RMS_FBcompressor_peak_limiter_N_chan", "co.RMS_FBcompressor_peak_limiter_N_chan(strength,thresh,threshLim,att,rel,knee,link,meter,meterLim,N)" },
    { "co.compressor_lad_mono", "co.compressor_lad_mono(lad,ratio,thresh,att,rel)" },
    { "co.compressor_mono", "co.compressor_mono(ratio,thresh,att,rel)" },
    { "co.compressor_stereo", "co.compressor_stereo(ratio,thresh,att,rel)" },
    { "co.compression_gain_mono", "co.compression_gain_mono(ratio,thresh,att,rel)" },
    { "co.limiter_1176_R4_mono", "co.limiter_1176_R4_mono" },
    { "co.limiter_1176_R4_stereo", "co.limiter_1176_R4_stereo" },
    { "co.limiter_lad_N", "co.limiter_lad_N(N,LD,ceiling,attack,hold,release)" },
    { "co.limiter_lad_mono", "co.limiter_lad_mono(LD,ceiling,attack,hold,release)" },
    { "co.limiter_lad_stereo", "co.limiter_lad_stereo(LD,ceiling,attack,hold,release)" },
    { "co.limiter_lad_quad", "co.limiter_lad_quad(LD,ceiling,attack,hold,release)" },
    { "co.limiter_lad_bw", "co.limiter_lad_bw" },
    { "de.delay", "de.delay(n,d)" },
    { "de.sdelay", "de.sdelay(n,it,d)" },
    { "de.fdelay[n]", "" },
    { "de.fdelay[n]a", "" },
    { "dm.mth_octave_spectral_level_demo", "dm.mth_octave_spectral_level_demo(BandsPerOct)" },
    { "dm.parametric_eq_demo", "dm.parametric_eq_demo" },
    { "dm.spectral_tilt_demo", "dm.spectral_tilt_demo(N)" },
    { "dm.cubicnl_demo", "dm.cubicnl_demo" },
    { "dm.gate_demo", "dm.gate_demo" },
    { "dm.compressor_demo", "dm.compressor_demo" },
    { "dm.moog_vcf_demo", "dm.moog_vcf_demo" },
    { "dm.wah4_demo", "dm.wah4_demo" },
    { "dm.crybaby_demo", "dm.crybaby_demo" },
    { "dm.flanger_demo", "dm.flanger_demo" },
    { "dm.phaser2_demo", "dm.phaser2_demo" },
    { "dm.freeverb_demo", "dm.freeverb_demo" },
    { "dm.stereo_reverb_tester", "dm.stereo_reverb_tester(revin_group)" },
    { "dm.fdnrev0_demo", "dm.fdnrev0_demo(N,NB,BBSO)" },
    { "dm.zita_rev_fdn_demo", "dm.zita_rev_fdn_demo" },
    { "dm.zita_light", "dm.zita_light" },
    { "dm.zita_rev1", "dm.zita_rev1" },
    { "dm.dattorro_rev_demo", "dm.dattorro_rev_demo" },
    { "dm.jprev_demo", "dm.jprev_demo" },
    { "dm.greyhole_demo", "dm.greyhole_demo" },
    { "dm.sawtooth_demo", "dm.sawtooth_demo" },
    { "dm.virtual_analog_oscillator_demo", "dm.virtual_analog_oscillator_demo" },
    { "dm.velvet_noise_demo", "dm.velvet_noise_demo" },
    { "dm.latch_demo", "dm.latch_demo" },
    { "dm.envelopes_demo", "dm.envelopes_demo" },
    { "dm.fft_spectral_level_demo", "dm.fft_spectral_level_demo(N)" },
    { "dm.reverse_echo_demo(nChans)", "dm.reverse_echo_demo(nChans)" },
    { "dm.pospass_demo", "dm.pospass_demo" },
    { "dm.exciter", "dm.exciter" },
    { "dm.vocoder_demo", "dm.vocoder_demo" },
    { "dx.dx7_ampf", "" },
    { "dx.dx7_egraterisef", "" },
    { "dx.dx7_egraterisepercf", "" },
    { "dx.dx7_egratedecayf", "" },
    { "dx.dx7_egratedecaypercf", "" },
    { "dx.dx7_eglv2peakf", "" },
    { "dx.dx7_velsensf", "" },
    { "dx.dx7_fdbkscalef", "" },
    { "dx.dx7_op", "dx.dx7_op(freq,phaseMod,outLev,R1,R2,R3,R4,L1,L2,L3,L4,keyVel,rateScale,type,gain,gate)" },
    { "dx.dx7_algo", "dx.dx7_algo(algN,egR1,egR2,egR3,egR4,egL1,egL2,egL3,egL4,outLevel,keyVelSens,ampModSens,opMode,opFreq,opDetune,opRateScale,feedback,lfoDelay,lfoDepth,lfoSpeed,freq,gain,gate)" },
    { "dx.dx7_ui", "dx.dx7_ui" },
    { "en.smoothEnvelope", "en.smoothEnvelope(tau,gate)" },
    { "en.ar", "en.ar(at,rt,gate)" },
    { "en.arfe", "en.arfe(at,rt,f,gate)" },
    { "en.are", "en.are(at,rt,gate)" },
    { "en.asr", "en.asr(at,sl,rt,gate)" },
    { "en.adsr", "en.adsr(at,dt,sl,rt,gate)" },
    { "en.adsre", "en.adsre(at,dt,sl,rt,gate)" },
    { "en.asre", "en.asre(at,sl,rt,gate)" },
    { "en.dx7envelope", "en.dx7envelope(R1,R2,R3,R4,L1,L2,L3,L4,gate)" },
    { "fd.model1D", "fd.model1D(points,R,T,scheme)" },
    { "fd.model2D", "fd.model2D(pointsX,pointsY,R,T,scheme)" },
    { "fd.stairsInterp1D", "fd.stairsInterp1D(points,point)" },
    { "fd.stairsInterp2D", "fd.stairsInterp2D(pointsX,pointsY,pointX,pointY)" },
    { "fd.linInterp1D", "fd.linInterp1D(points,point)" },
    { "fd.linInterp2D", "fd.linInterp2D(pointsX,pointsY,pointX,pointY)" },
    { "fd.stairsInterp1DOut", "fd.stairsInterp1DOut(points,point)" },
    { "fd.linInterp1DOut", "fd.linInterp1DOut(points,point)" },
    { "fd.route1D", "fd.route1D(points,R,connections)" },
    { "fd.route2D", "fd.route2D(pointsX,pointsY,R,T,connections)" },
    { "fd.schemePoint", "fd.schemePoint(R,T,coefficients)" },
    { "fd.buildScheme1D", "fd.buildScheme1D(points,R,T)" },
    { "fd.buildScheme2D", "fd.buildScheme2D(pointsX,pointsY,R,T)" },
    { "fd.hammer", "fd.hammer(coeff,omega0Side,sigma0,k)" },
    { "fd.bow", "fd.bow(coeff,alpha,sigma0,beta)" },
    { "fi.zero", "fi.zero(z)" },
    { "fi.pole", "fi.pole(p)" },
    { "fi.integrator", "fi.integrator" },
    { "fi.dcblockerat", "fi.dcblockerat(fb)" },
    { "fi.dcblocker", "_ : fi.dcblocker : _" },
    { "fi.lptN", "fi.lptN(N,fc)" },
    { "fi.ff_comb", "fi.ff_comb(maxdel,intdel,b0,bM)" },
    { "fi.ff_fcomb", "fi.ff_fcomb(maxdel,del,b0,bM)" },
    { "fi.ffcombfilter", "fi.ffcombfilter(maxdel,del,g)" },
    { "fi.fb_comb", "fi.fb_comb(maxdel,intdel,b0,aN)" },
    { "fi.fb_fcomb", "fi.fb_fcomb(maxdel,del,b0,aN)" },
    { "fi.rev1", "fi.rev1(maxdel,N,g)" },
    { "fi.allpass_comb", "fi.allpass_comb(maxdel,intdel,aN)" },
    { "fi.allpass_fcomb", "fi.allpass_fcomb(maxdel,del,aN)" },
    { "fi.rev2", "fi.rev2(maxlen,len,g)" },
    { "fi.iir", "fi.iir(bcoeffs,acoeffs)" },
    { "fi.fir", "fi.fir(bv)" },
    { "fi.notchw", "fi.notchw(width,freq)" },
    { "fi.av2sv", "fi.av2sv(avec)" },
    { "fi.bvav2nuv", "fi.bvav2nuv(bv,av)" },
    { "fi.iir_lat2", "fi.iir_lat2(bv,av)" },
    { "fi.allpassnt", "fi.allpassnt(n,sv)" },
    { "fi.iir_kl", "fi.iir_kl(bv,av)" },
    { "fi.allpassnklt", "fi.allpassnklt(n,sv)" },
    { "fi.iir_lat1", "fi.iir_lat1(bv,av)" },
    { "fi.allpassn1mt", "fi.allpassn1mt(n,sv)" },
    { "fi.iir_nl", "fi.iir_nl(bv,av)" },
    { "fi.allpassnnlt", "fi.allpassnnlt(n,sv)" },
    { "fi.tf2np", "fi.tf2np(b0,b1,b2,a1,a2)" },
    { "fi.wgr", "fi.wgr(f,r)" },
    { "fi.nlf2", "fi.nlf2(f,r)" },
    { "fi.apnl", "fi.apnl(a1,a2)" },
    { "fi.allpassn", "fi.allpassn(n,sv)" },
    { "fi.allpassnn", "fi.allpassnn(n,tv)" },
    { "fi.allpassnkl", "fi.allpassnkl(n,kv)" },
    { "fi.allpass1m", "fi.allpass1m(n,mv)" },
    { "fi.tf1snp", "fi.tf1snp(b1,b0,a0)" },
    { "fi.tf3slf", "fi.tf3slf(b3,b2,b1,b0,a3,a2,a1,a0)" },
    { "fi.tf1s", "fi.tf1s(b1,b0,a0,w1)" },
    { "fi.tf2sb", "fi.tf2sb(b2,b1,b0,a1,a0,w1,w2)" },
    { "fi.tf1sb", "fi.tf1sb(b1,b0,a0,w1,w2)" },
    { "fi.resonlp", "fi.resonlp(fc,Q,gain)" },
    { "fi.resonhp", "fi.resonhp(fc,Q,gain)" },
    { "fi.resonbp", "fi.resonbp(fc,Q,gain)" },
    { "fi.lowpass", "fi.lowpass(N,fc)" },
    { "fi.highpass", "fi.highpass(N,fc)" },
    { "fi.lowpass3e", "fi.lowpass3e(fc)" },
    { "fi.lowpass6e", "fi.lowpass6e(fc)" },
    { "fi.highpass3e", "fi.highpass3e(fc)" },
    { "fi.highpass6e", "fi.highpass6e(fc)" },
    { "fi.bandpass", "fi.bandpass(Nh,fl,fu)" },
    { "fi.bandstop", "fi.bandstop(Nh,fl,fu)" },
    { "fi.bandpass6e", "fi.bandpass6e(fl,fu)" },
    { "fi.bandpass12e", "fi.bandpass12e(fl,fu)" },
    { "fi.pospass", "fi.pospass(N,fc)" },
    { "fi.low_shelf", "fi.low_shelf(L0,fx)" },
    { "fi.high_shelf", "fi.high_shelf(Lpi,fx)" },
    { "fi.peak_eq", "fi.peak_eq(Lfx,fx,B)" },
    { "fi.peak_eq_cq", "fi.peak_eq_cq(Lfx,fx,Q)" },
    { "fi.peak_eq_rm", "fi.peak_eq_rm(Lfx,fx,tanPiBT)" },
    { "fi.spectral_tilt", "fi.spectral_tilt(N,f0,bw,alpha)" },
    { "fi.levelfilter", "fi.levelfilter(L,freq)" },
    { "fi.levelfilterN", "fi.levelfilterN(N,freq,L)" },
    { "fi.mth_octave_filterbank[n]", "" },
    { "fi.filterbank", "fi.filterbank(O,freqs)" },
    { "fi.filterbanki", "fi.filterbanki(O,freqs)" },
    { "fi.svf", "fi.svf" },
    { "fi.avg_rect", "fi.avg_rect(period)" },
    { "ho.encoder", "ho.encoder(N,x,a)" },
    { "ho.decoder", "ho.decoder(N,p)" },
    { "ho.decoderStereo", "ho.decoderStereo(N)" },
    { "ho.optimBasic", "ho.optimBasic(N)" },
    { "ho.optimMaxRe", "ho.optimMaxRe(N)" },
    { "ho.optimInPhase", "ho.optimInPhase(N)" },
    { "ho.wider", "ho.wider(N,w)" },
    { "ho.map", "ho.map(N,x,r,a)" },
    { "ho.rotate", "ho.rotate(N,a)" },
    { "ho.encoder3D", "ho.encoder3D(N,x,a,e)" },
    { "ho.optimBasic3D", "ho.optimBasic3D(N)" },
    { "ho.optimMaxRe3D", "ho.optimMaxRe3D(N)" },
    { "ho.optimInPhase3D", "ho.optimInPhase3D(N)" },
    { "it.interpolate_linear", "it.interpolate_linear(dv,v0,v1)" },
    { "it.interpolate_cosine", "it.interpolate_cosine(dv,v0,v1)" },
    { "it.interpolate_cubic", "it.interpolate_cubic(dv,v0,v1,v2,v3)" },
    { "it.interpolator_two_points", "it.interpolator_two_points(idv,dv)" },
    { "it.interpolator_linear", "it.interpolator_linear(idv,dv)" },
    { "it.interpolator_cosine", "it.interpolator_cosine(idv,dv)" },
    { "it.interpolator_four_points", "it.interpolator_four_points(idv,dv)" },
    { "it.interpolator_cubic", "it.interpolator_cubic(idv,dv)" },
    { "it.interpolator_select", "it.interpolator_select(idv,dv,sel)" },
    { "ma.SR", "ma.SR" },
    { "ma.T", "ma.T" },
    { "ma.BS", "ma.BS" },
    { "ma.PI", "ma.PI" },
    { "ma.E", "ma.E" },
    { "ma.EPSILON", "ma.EPSILON" },
    { "ma.MIN", "ma.MIN" },
    { "ma.MAX", "ma.MAX" },
    { "ma.FTZ", "ma.FTZ(n)" },
    { "ma.copysign", "ma.copysign(x,y)" },
    { "ma.neg", "_ : ma.neg : _" },
    { "ma.sub(x,y)", "ma.sub(x,y)" },
    { "ma.inv", "_ : ma.inv : _" },
    { "ma.cbrt", "ma.cbrt(x)" },
    { "ma.hypot", "ma.hypot(x,y)" },
    { "ma.ldexp", "ma.ldexp(x,e)" },
    { "ma.scalb", "ma.scalb(x,n)" },
    { "ma.log1p", "ma.log1p(x)" },
    { "ma.logb", "ma.logb(x)" },
    { "ma.ilogb", "ma.ilogb(x)" },
    { "ma.log2", "ma.log2(x)" },
    { "ma.expm1", "ma.expm1(x)" },
    { "ma.acosh", "ma.acosh(x)" },
    { "ma.asinh", "ma.asinh(x)" },
    { "ma.atanh", "ma.atanh(x)" },
    { "ma.sinh", "ma.sinh(x)" },
    { "ma.cosh", "ma.cosh(x)" },
    { "ma.tanh", "ma.tanh(x)" },
    { "ma.erf", "" },
    { "ma.erfc", "" },
    { "ma.gamma", "" },
    { "ma.lgamma", "" },
    { "ma.J0", "" },
    { "ma.J1", "" },
    { "ma.Jn", "" },
    { "ma.Y0", "" },
    { "ma.Y1", "" },
    { "ma.Yn", "" },
    { "ma.np2", "ma.np2(n)" },
    { "ma.frac", "ma.frac(n)" },
    { "ma.modulo", "ma.modulo(x,y)" },
    { "ma.isnan", "ma.isnan(x)" },
    { "ma.isinf", "ma.isinf(x)" },
    { "ma.chebychev", "ma.chebychev(N)" },
    { "ma.chebychevpoly", "ma.chebychevpoly(lcoeffs)" },
    { "ma.diffn", "ma.diffn(x)" },
    { "ma.signum", "ma.signum(x)" },
    { "ma.nextpow2", "ma.nextpow2(x)" },
    { "ma.zc", "ma.zc(x)" },
    { "mi.initState", "mi.initState(offset)" },
    { "mi.mass", "mi.mass(m,grav,x0,xr0)" },
    { "mi.oscil", "mi.oscil(m,k,z,grav,x0,xr0)" },
    { "mi.ground", "mi.ground(x0)" },
    { "mi.posInput", "mi.posInput(x0)" },
    { "mi.spring", "mi.spring(k,x1r,x2r)" },
    { "mi.damper", "mi.damper(z,x1r,x2r)" },
    { "mi.springDamper", "mi.springDamper(k,z,x1r,x2r)" },
    { "mi.nlSpringDamper2", "mi.nlSpringDamper2(k,q,x1r,x2r)" },
    { "mi.nlSpringDamper3", "mi.nlSpringDamper3(k,q,x1r,x2r)" },
    { "mi.nlSpringDamperClipped", "mi.nlSpringDamperClipped(s,dl,dh,x1r,x2r)" },
    { "mi.nlPluck", "mi.nlPluck(knl,scale,x1r,x2r)" },
    { "mi.nlBow", "mi.nlBow(z,scale,type,x1r,x2r)" },
    { "mi.collision", "mi.collision(k,z,thres,x1r,x2r)" },
    { "mi.nlCollisionClipped", "mi.nlCollisionClipped(s,k,z,thres,x1r,x2r)" },
    { "ef.cubicnl", "ef.cubicnl(drive,offset)" },
    { "ef.gate_mono", "ef.gate_mono(thresh,att,hold,rel)" },
    { "ef.gate_stereo", "ef.gate_stereo(thresh,att,hold,rel)" },
    { "ef.speakerbp", "ef.speakerbp(flo,fhi)" },
    { "ef.piano_dispersion_filter", "ef.piano_dispersion_filter(M,B,f0)" },
    { "ef.stereo_width", "ef.stereo_width(w)" },
    { "ef.mesh_square", "ef.mesh_square(N)" },
    { "ef.reverseEchoN(nChans,delay)", "ef.reverseEchoN(nChans,delay)" },
    { "ef.reverseDelayRamped(delay,phase)", "ef.reverseDelayRamped(delay,phase)" },
    { "ef.uniformPanToStereo(nChans)", "ef.uniformPanToStereo(nChans)" },
    { "ef.echo", "ef.echo(maxDuration,duration,feedback)" },
    { "ef.transpose", "ef.transpose(w,x,s)" },
    { "os.sinwaveform", "os.sinwaveform(tablesize)" },
    { "os.coswaveform", "os.coswaveform(tablesize)" },
    { "os.phasor", "os.phasor(tablesize,freq)" },
    { "os.hs_phasor", "os.hs_phasor(tablesize,freq,reset)" },
    { "os.hsp_phasor", "os.hsp_phasor(tablesize,freq,reset,phase)" },
    { "os.oscsin", "os.oscsin(freq)" },
    { "os.hs_oscsin", "os.hs_oscsin(freq,reset)" },
    { "os.osccos", "os.osccos(freq)" },
    { "os.hs_osccos", "os.hs_osccos(freq,reset)" },
    { "os.oscp", "os.oscp(freq,phase)" },
    { "os.osci", "os.osci(freq)" },
    { "os.osc", "os.osc(freq)" },
    { "os.lf_imptrain", "os.lf_imptrain(freq)" },
    { "os.lf_pulsetrainpos", "os.lf_pulsetrainpos(freq,duty)" },
    { "os.lf_pulsetrain", "os.lf_pulsetrain(freq,duty)" },
    { "os.lf_squarewavepos", "os.lf_squarewavepos(freq)" },
    { "os.lf_squarewave", "os.lf_squarewave(freq)" },
    { "os.lf_trianglepos", "os.lf_trianglepos(freq)" },
    { "os.lf_triangle", "os.lf_triangle(freq)" },
    { "os.lf_rawsaw", "os.lf_rawsaw(periodsamps)" },
    { "os.lf_sawpos", "os.lf_sawpos(freq)" },
    { "os.lf_sawpos_phase", "os.lf_sawpos_phase(phase,freq)" },
    { "os.lf_sawpos_reset", "os.lf_sawpos_reset(freq,reset)" },
    { "os.lf_sawpos_phase_reset", "os.lf_sawpos_phase_reset(freq,phase,reset)" },
    { "os.lf_saw", "os.lf_saw(freq)" },
    { "os.sawNp", "os.sawNp(N,freq,phase)" },
    { "os.saw2dpw", "os.saw2dpw(freq)" },
    { "os.saw3", "os.saw3(freq)" },
    { "os.sawtooth", "os.sawtooth(freq)" },
    { "os.saw2f2", "os.saw2f2(freq)" },
    { "os.saw2f4", "os.saw2f4(freq)" },
    { "os.pulsetrainN", "os.pulsetrainN(N,freq,duty)" },
    { "os.pulsetrain", "os.pulsetrain(freq,duty)" },
    { "os.squareN", "os.squareN(N,freq)" },
    { "os.square", "os.square(freq)" },
    { "os.impulse", "os.impulse" },
    { "os.imptrainN", "os.imptrainN(N,freq)" },
    { "os.imptrain", "os.imptrain(freq)" },
    { "os.triangleN", "os.triangleN(N,freq)" },
    { "os.triangle", "os.triangle(freq)" },
    { "os.oscb", "os.oscb(freq)" },
    { "os.oscrq", "os.oscrq(freq)" },
    { "os.oscrs", "os.oscrs(freq)" },
    { "os.oscrc", "os.oscrc(freq)" },
    { "os.oscs", "os.oscs(freq)" },
    { "os.quadosc", "os.quadosc(freq)" },
    { "os.oscwc", "os.oscwc(freq)" },
    { "os.oscws", "os.oscws(freq)" },
    { "os.oscq", "os.oscq(freq)" },
    { "os.oscw", "os.oscw(freq)" },
    { "os.CZsaw", "os.CZsaw(fund,index)" },
    { "os.CZsawP", "os.CZsawP(freq,index,phase)" },
    { "os.CZsquare", "os.CZsquare(fund,index)" },
    { "os.CZsquareP", "os.CZsquareP(freq,index,phase)" },
    { "os.CZpulse", "os.CZpulse(fund,index)" },
    { "os.CZpulseP", "os.CZpulseP(freq,index,phase)" },
    { "os.CZsinePulse", "os.CZsinePulse(fund,index)" },
    { "os.CZsinePulseP", "os.CZsinePulseP(freq,index,phase)" },
    { "os.CZhalfSine", "os.CZhalfSine(fund,index)" },
    { "os.CZhalfSineP", "os.CZhalfSineP(freq,index,phase)" },
    { "os.CZresSaw", "os.CZresSaw(fund,res)" },
    { "os.CZresTriangle", "os.CZresTriangle(fund,res)" },
    { "os.CZresTrap", "os.CZresTrap(fund,res)" },
    { "os.polyblep", "os.polyblep(Q,phase)" },
    { "os.polyblep_saw", "os.polyblep_saw(freq)" },
    { "os.polyblep_square", "os.polyblep_square(freq)" },
    { "os.polyblep_triangle", "os.polyblep_triangle(freq)" },
    { "no.noise", "no.noise" },
    { "no.multirandom", "no.multirandom(n)" },
    { "no.multinoise", "no.multinoise(N)" },
    { "no.noises", "no.noises(N,i)" },
    { "no.randomseed", "no.randomseed" },
    { "no.rnoise", "no.rnoise" },
    { "no.rmultirandom", "no.rmultirandom(n)" },
    { "no.rmultinoise", "no.rmultinoise(N)" },
    { "no.rnoises", "no.rnoises(N,i)" },
    { "no.pink_noise", "no.pink_noise" },
    { "no.pink_noise_vm", "no.pink_noise_vm(N)" },
    { "no.sparse_noise", "no.sparse_noise(f0)" },
    { "no.velvet_noise_vm", "no.velvet_noise_vm(amp,f0)" },
    { "no.gnoise", "no.gnoise(N)" },
    { "pf.flanger_mono", "pf.flanger_mono(dmax,curdel,depth,fb,invert)" },
    { "pf.flanger_stereo", "pf.flanger_stereo(dmax,curdel1,curdel2,depth,fb,invert)" },
    { "pf.phaser2_mono", "pf.phaser2_mono(Notches,phase,width,frqmin,fratio,frqmax,speed,depth,fb,invert)" },
    { "pf.phaser2_stereo", "pf.phaser2_stereo(Notches,width,frqmin,fratio,frqmax,speed,depth,fb,invert)" },
    { "pl.SR", "pl.SR" },
    { "pl.BS", "pl.BS" },
    { "pl.tablesize", "pl.tablesize" },
    { "pm.speedOfSound", "pm.speedOfSound" },
    { "pm.maxLength", "pm.maxLength" },
    { "pm.f2l", "pm.f2l(freq)" },
    { "pm.l2f", "pm.l2f(length)" },
    { "pm.l2s", "pm.l2s(length)" },
    { "pm.basicBlock", "" },
    { "pm.chain", "pm.chain(A:B:...)" },
    { "pm.inLeftWave", "pm.inLeftWave(x)" },
    { "pm.inRightWave", "pm.inRightWave(x)" },
    { "pm.in", "pm.in(x)" },
    { "pm.outLeftWave", "" },
    { "pm.outRightWave", "" },
    { "pm.out", "" },
    { "pm.terminations", "pm.terminations(a,b,c)" },
    { "pm.lTermination", "pm.lTermination(a,b)" },
    { "pm.rTermination", "pm.rTermination(b,a)" },
    { "pm.closeIns", "pm.closeIns" },
    { "pm.closeOuts", "pm.closeOuts" },
    { "pm.endChain", "pm.endChain(c)" },
    { "pm.waveguideN", "pm.waveguideN(nMax,n)" },
    { "pm.waveguide", "pm.waveguide(nMax,n)" },
    { "pm.bridgeFilter", "pm.bridgeFilter(brightness,absorption)" },
    { "pm.modeFilter", "pm.modeFilter(freq,t60,gain)" },
    { "pm.stringSegment", "pm.stringSegment(maxLength,length)" },
    { "pm.openString", "pm.openString(length,stiffness,pluckPosition,excitation)" },
    { "pm.nylonString", "pm.nylonString(length,pluckPosition,excitation)" },
    { "pm.steelString", "pm.steelString(length,pluckPosition,excitation)" },
    { "pm.openStringPick", "pm.openStringPick(length,stiffness,pluckPosition,excitation)" },
    { "pm.openStringPickUp", "pm.openStringPickUp(length,stiffness,pluckPosition,excitation)" },
    { "pm.openStringPickDown", "pm.openStringPickDown(length,stiffness,pluckPosition,excitation)" },
    { "pm.ksReflexionFilter", "pm.ksReflexionFilter" },
    { "pm.rStringRigidTermination", "pm.rStringRigidTermination" },
    { "pm.lStringRigidTermination", "pm.lStringRigidTermination" },
    { "pm.elecGuitarBridge", "pm.elecGuitarBridge" },
    { "pm.elecGuitarNuts", "pm.elecGuitarNuts" },
    { "pm.guitarBridge", "pm.guitarBridge" },
    { "pm.guitarNuts", "pm.guitarNuts" },
    { "pm.idealString", "pm.idealString(length,reflexion,xPosition,excitation)" },
    { "pm.ks", "pm.ks(length,damping,excitation)" },
    { "pm.ks_ui_MIDI", "pm.ks_ui_MIDI" },
    { "pm.elecGuitarModel", "pm.elecGuitarModel(length,pluckPosition,mute)" },
    { "pm.elecGuitar", "pm.elecGuitar(length,pluckPosition,mute,gain,trigger)" },
    { "pm.elecGuitar_ui_MIDI", "pm.elecGuitar_ui_MIDI" },
    { "pm.guitarBody", "pm.guitarBody" },
    { "pm.guitarModel", "pm.guitarModel(length,pluckPosition)" },
    { "pm.guitar", "pm.guitar(length,pluckPosition,gain,trigger)" },
    { "pm.guitar_ui_MIDI", "pm.guitar_ui_MIDI" },
    { "pm.nylonGuitarModel", "pm.nylonGuitarModel(length,pluckPosition)" },
    { "pm.nylonGuitar", "pm.nylonGuitar(length,pluckPosition,gain,trigger)" },
    { "pm.nylonGuitar_ui_MIDI", "pm.nylonGuitar_ui_MIDI" },
    { "pm.modeInterpRes", "pm.modeInterpRes(nModes,x,y)" },
    { "pm.modularInterpBody", "pm.modularInterpBody(nModes,shape,scale)" },
    { "pm.modularInterpStringModel", "pm.modularInterpStringModel(length,pluckPosition,shape,scale,bodyExcitation,stringExcitation)" },
    { "pm.modularInterpInstr", "pm.modularInterpInstr(stringLength,pluckPosition,shape,scale,gain,tapBody,triggerString)" },
    { "pm.modularInterpInstr_ui_MIDI", "pm.modularInterpInstr_ui_MIDI" },
    { "pm.bowTable", "pm.bowTable(offset,slope)" },
    { "pm.violinBowTable", "pm.violinBowTable(bowPressure)" },
    { "pm.bowInteraction", "pm.bowInteraction(b)" },
    { "pm.violinBow", "pm.violinBow(bowPressure,bowVelocity)" },
    { "pm.violinBowedString", "pm.violinBowedString(stringLength,bowPressure,bowVelocity,bowPosition)" },
    { "pm.violinNuts", "pm.violinNuts" },
    { "pm.violinBridge", "pm.violinBridge" },
    { "pm.violinBody", "pm.violinBody" },
    { "pm.violinModel", "pm.violinModel(stringLength,bowPressure,bowVelocity,bowPosition)" },
    { "pm.violin_ui", "pm.violin_ui" },
    { "pm.violin_ui_MIDI", "pm.violin_ui_MIDI" },
    { "pm.openTube", "pm.openTube(maxLength,length)" },
    { "pm.reedTable", "pm.reedTable(offset,slope)" },
    { "pm.fluteJetTable", "pm.fluteJetTable" },
    { "pm.brassLipsTable", "pm.brassLipsTable(tubeLength,lipsTension)" },
    { "pm.clarinetReed", "pm.clarinetReed(stiffness)" },
    { "pm.clarinetMouthPiece", "pm.clarinetMouthPiece(reedStiffness,pressure)" },
    { "pm.brassLips", "pm.brassLips(tubeLength,lipsTension,mouthPressure)" },
    { "pm.fluteEmbouchure", "pm.fluteEmbouchure(pressure)" },
    { "pm.wBell", "pm.wBell(opening)" },
    { "pm.fluteHead", "pm.fluteHead" },
    { "pm.fluteFoot", "pm.fluteFoot" },
    { "pm.clarinetModel", "pm.clarinetModel(tubeLength,pressure,reedStiffness,bellOpening)" },
    { "pm.clarinetModel_ui", "pm.clarinetModel_ui(pressure)" },
    { "pm.clarinet_ui", "pm.clarinet_ui" },
    { "pm.clarinet_ui_MIDI", "pm.clarinet_ui_MIDI" },
    { "pm.brassModel", "pm.brassModel(tubeLength,lipsTension,mute,pressure)" },
    { "pm.brassModel_ui", "pm.brassModel_ui(pressure)" },
    { "pm.brass_ui", "pm.brass_ui" },
    { "pm.brass_ui_MIDI", "pm.brass_ui_MIDI" },
    { "pm.fluteModel", "pm.fluteModel(tubeLength,mouthPosition,pressure)" },
    { "pm.fluteModel_ui", "pm.fluteModel_ui(pressure)" },
    { "pm.flute_ui", "pm.flute_ui" },
    { "pm.flute_ui_MIDI", "pm.flute_ui_MIDI" },
    { "pm.impulseExcitation", "pm.impulseExcitation(trigger)" },
    { "pm.strikeModel", "pm.strikeModel(LPcutoff,HPcutoff,sharpness,gain,trigger)" },
    { "pm.strike", "pm.strike(exPos,sharpness,gain,trigger)" },
    { "pm.pluckString", "pm.pluckString(stringLength,cutoff,maxFreq,sharpness,gain,trigger)" },
    { "pm.blower", "pm.blower(pressure,breathGain,breathCutoff,vibratoFreq,vibratoGain)" },
    { "pm.blower_ui", "pm.blower_ui" },
    { "pm.djembeModel", "pm.djembeModel(freq)" },
    { "pm.djembe", "pm.djembe(freq,strikePosition,strikeSharpness,gain,trigger)" },
    { "pm.djembe_ui_MIDI", "pm.djembe_ui_MIDI" },
    { "pm.marimbaBarModel", "pm.marimbaBarModel(freq,exPos,t60,t60DecayRatio,t60DecaySlope)" },
    { "pm.marimbaResTube", "pm.marimbaResTube(tubeLength,excitation)" },
    { "pm.marimbaModel", "pm.marimbaModel(freq,exPos)" },
    { "pm.marimba", "pm.marimba(freq,strikePosition,strikeCutoff,strikeSharpness,gain,trigger)" },
    { "pm.marimba_ui_MIDI", "pm.marimba_ui_MIDI" },
    { "pm.churchBellModel", "pm.churchBellModel(nModes,exPos,t60,t60DecayRatio,t60DecaySlope)" },
    { "pm.churchBell", "pm.churchBell(strikePosition,strikeCutoff,strikeSharpness,gain,trigger)" },
    { "pm.churchBell_ui", "pm.churchBell_ui" },
    { "pm.englishBellModel", "pm.englishBellModel(nModes,exPos,t60,t60DecayRatio,t60DecaySlope)" },
    { "pm.englishBell", "pm.englishBell(strikePosition,strikeCutoff,strikeSharpness,gain,trigger)" },
    { "pm.englishBell_ui", "pm.englishBell_ui" },
    { "pm.frenchBellModel", "pm.frenchBellModel(nModes,exPos,t60,t60DecayRatio,t60DecaySlope)" },
    { "pm.frenchBell", "pm.frenchBell(strikePosition,strikeCutoff,strikeSharpness,gain,trigger)" },
    { "pm.frenchBell_ui", "pm.frenchBell_ui" },
    { "pm.germanBellModel", "pm.germanBellModel(nModes,exPos,t60,t60DecayRatio,t60DecaySlope)" },
    { "pm.germanBell", "pm.germanBell(strikePosition,strikeCutoff,strikeSharpness,gain,trigger)" },
    { "pm.germanBell_ui", "pm.germanBell_ui" },
    { "pm.russianBellModel", "pm.russianBellModel(nModes,exPos,t60,t60DecayRatio,t60DecaySlope)" },
    { "pm.russianBell", "pm.russianBell(strikePosition,strikeCutoff,strikeSharpness,gain,trigger)" },
    { "pm.russianBell_ui", "pm.russianBell_ui" },
    { "pm.standardBellModel", "pm.standardBellModel(nModes,exPos,t60,t60DecayRatio,t60DecaySlope)" },
    { "pm.standardBell", "pm.standardBell(strikePosition,strikeCutoff,strikeSharpness,gain,trigger)" },
    { "pm.standardBell_ui", "pm.standardBell_ui" },
    { "pm.formantValues", "pm.formantValues" },
    { "pm.voiceGender", "" },
    { "pm.skirtWidthMultiplier", "" },
    { "pm.autobendFreq", "" },
    { "pm.vocalEffort", "" },
    { "pm.fof", "pm.fof(fc,fw,fs,g)" },
    { "pm.fofSH", "pm.fofSH(fc,fw,fs,g)" },
    { "pm.fofCycle", "pm.fofCycle(fc,fw,fs,g,n)" },
    { "pm.fofSmooth", "pm.fofSmooth(fc,fw,fs,g,tau)" },
    { "pm.formantFilterFofCycle", "pm.formantFilterFofCycle(voiceType,vowel,nFormants,i,freq)" },
    { "pm.formantFilterFofSmooth", "pm.formantFilterFofSmooth(voiceType,vowel,nFormants,i,freq)" },
    { "pm.formantFilterBP", "pm.formantFilterBP(voiceType,vowel,nFormants,i,freq)" },
    { "pm.formantFilterbank", "pm.formantFilterbank(voiceType,vowel,formantGen,freq)" },
    { "pm.formantFilterbankFofCycle", "pm.formantFilterbankFofCycle(voiceType,vowel,freq)" },
    { "pm.formantFilterbankFofSmooth", "pm.formantFilterbankFofSmooth(voiceType,vowel,freq)" },
    { "pm.formantFilterbankBP", "pm.formantFilterbankBP(voiceType,vowel,freq)" },
    { "pm.SFFormantModel", "pm.SFFormantModel(voiceType,vowel,exType,freq,gain,source,filterBank,isFof)" },
    { "pm.SFFormantModelFofCycle", "pm.SFFormantModelFofCycle(voiceType,vowel,freq,gain)" },
    { "pm.SFFormantModelFofSmooth", "pm.SFFormantModelFofSmooth(voiceType,vowel,freq,gain)" },
    { "pm.SFFormantModelBP", "pm.SFFormantModelBP(voiceType,vowel,exType,freq,gain)" },
    { "pm.SFFormantModelFofCycle_ui", "pm.SFFormantModelFofCycle_ui" },
    { "pm.SFFormantModelFofSmooth_ui", "pm.SFFormantModelFofSmooth_ui" },
    { "pm.SFFormantModelBP_ui", "pm.SFFormantModelBP_ui" },
    { "pm.SFFormantModelFofCycle_ui_MIDI", "pm.SFFormantModelFofCycle_ui_MIDI" },
    { "pm.SFFormantModelFofSmooth_ui_MIDI", "pm.SFFormantModelFofSmooth_ui_MIDI" },
    { "pm.SFFormantModelBP_ui_MIDI", "pm.SFFormantModelBP_ui_MIDI" },
    { "pm.allpassNL", "pm.allpassNL(nonLinearity)" },
    { "qu.quantize", "qu.quantize(rf,nl)" },
    { "qu.quantizeSmoothed", "qu.quantizeSmoothed(rf,nl)" },
    { "qu.ionian", "qu.ionian" },
    { "qu.dorian", "qu.dorian" },
    { "qu.phrygian", "qu.phrygian" },
    { "qu.lydian", "qu.lydian" },
    { "qu.mixo", "qu.mixo" },
    { "qu.eolian", "qu.eolian" },
    { "qu.locrian", "qu.locrian" },
    { "qu.pentanat", "qu.pentanat" },
    { "qu.kumoi", "qu.kumoi" },
    { "qu.natural", "qu.natural" },
    { "qu.dodeca", "qu.dodeca" },
    { "qu.dimin", "qu.dimin" },
    { "qu.penta", "qu.penta" },
    { "rm.reduce", "rm.reduce(op,n)" },
    { "rm.reducemap", "rm.reducemap(op,n,mapper)" },
    { "re.jcrev", "re.jcrev" },
    { "re.satrev", "re.satrev" },
    { "re.fdnrev0", "re.fdnrev0(MAXDELAY,delays,BBSO,freqs,durs,loopgainmax,nonl)" },
    { "re.zita_rev_fdn", "re.zita_rev_fdn(f1,f2,t60dc,t60m,fsmax)" },
    { "re.zita_rev1_stereo", "re.zita_rev1_stereo(rdel,f1,f2,t60dc,t60m,fsmax)" },
    { "re.zita_rev1_ambi", "re.zita_rev1_ambi(rgxyz,rdel,f1,f2,t60dc,t60m,fsmax)" },
    { "re.mono_freeverb", "re.mono_freeverb(fb1,fb2,damp,spread)" },
    { "re.stereo_freeverb", "re.stereo_freeverb(fb1,fb2,damp,spread)" },
    { "re.dattorro_rev", "re.dattorro_rev(pre_delay,bw,i_diff1,i_diff2,decay,d_diff1,d_diff2,damping)" },
    { "re.dattorro_rev_default", "re.dattorro_rev_default" },
    { "re.jpverb", "re.jpverb(t60,damp,size,early_diff,mod_depth,mod_freq,low,mid,high,low_cutoff,high_cutoff)" },
    { "re.greyhole", "re.greyhole(dt,damp,size,early_diff,feedback,mod_depth,mod_freq)" },
    { "ro.cross", "ro.cross(n)" },
    { "ro.crossnn", "ro.crossnn(n)" },
    { "ro.crossn1", "ro.crossn1(n)" },
    { "ro.cross1n", "ro.cross1n(n)" },
    { "ro.crossNM", "ro.crossNM(n,m)" },
    { "ro.interleave", "ro.interleave(n,m)" },
    { "ro.butterfly", "ro.butterfly(n)" },
    { "ro.hadamard", "ro.hadamard(n)" },
    { "ro.recursivize", "ro.recursivize(p,q)" },
    { "ro.bubbleSort", "ro.bubbleSort(n)" },
    { "sp.panner", "sp.panner(g)" },
    { "sp.spat", "sp.spat(N,r,d)" },
    { "sp.stereoize", "sp.stereoize(p)" },
    { "si.bus", "si.bus(n)" },
    { "si.block", "si.block(n)" },
    { "si.interpolate", "si.interpolate(i)" },
    { "si.smoo", "si.smoo" },
    { "si.polySmooth", "si.polySmooth(s,scount,nbSmooth)" },
    { "si.smoothAndH", "si.smoothAndH(t,s)" },
    { "si.bsmooth", "si.bsmooth" },
    { "si.dot", "si.dot(N)" },
    { "si.smooth", "si.smooth(s)" },
    { "si.cbus", "si.cbus(N)" },
    { "si.cmul", "si.cmul" },
    { "si.cconj", "si.cconj" },
    { "si.lag_ud", "si.lag_ud(up,dn)" },
    { "si.rev", "si.rev" },
    { "so.loop", "so.loop(sf,part)" },
    { "so.loop_speed", "so.loop_speed(sf,part,speed)" },
    { "so.loop_speed_level", "so.loop_speed_level(sf,part,speed,level)" },
    { "sy.popFilterPerc", "sy.popFilterPerc(freq,q,gate)" },
    { "sy.dubDub", "sy.dubDub(freq,ctFreq,q,gate)" },
    { "sy.sawTrombone", "sy.sawTrombone(att,freq,gain,gate)" },
    { "sy.combString", "sy.combString(freq,res,gate)" },
    { "sy.additiveDrum", "sy.additiveDrum(freq,freqRatio,gainRatio,harmDec,att,rel,gate)" },
    { "sy.fm", "sy.fm(freqs,indices)" },
    { "sy.kick", "sy.kick(pitch,click,attack,decay,drive,gate)" },
    { "sy.clap", "sy.clap(tone,attack,decay,gate)" },
    { "sy.hat", "sy.hat(pitch,tone,attack,decay,gate)" },
    { "ve.moog_vcf", "ve.moog_vcf(res,fr)" },
    { "ve.moog_vcf_2b[n]", "" },
    { "ve.moogLadder", "ve.moogLadder(normFreq,Q)" },
    { "ve.moogHalfLadder", "ve.moogHalfLadder(normFreq,Q)" },
    { "ve.diodeLadder", "ve.diodeLadder(normFreq,Q)" },
    { "ve.korg35LPF", "ve.korg35LPF(normFreq,Q)" },
    { "ve.korg35HPF", "ve.korg35HPF(normFreq,Q)" },
    { "ve.oberheim", "ve.oberheim(normFreq,Q)" },
    { "ve.oberheimBSF", "ve.oberheimBSF(normFreq,Q)" },
    { "ve.oberheimBPF", "ve.oberheimBPF(normFreq,Q)" },
    { "ve.oberheimHPF", "ve.oberheimHPF(normFreq,Q)" },
    { "ve.oberheimLPF", "ve.oberheimLPF(normFreq,Q)" },
    { "ve.sallenKeyOnePoleHPF", "ve.sallenKeyOnePoleHPF(normFreq)" },
    { "ve.sallenKey2ndOrder", "ve.sallenKey2ndOrder(normFreq,Q)" },
    { "ve.sallenKey2ndOrderLPF", "ve.sallenKey2ndOrderLPF(normFreq,Q)" },
    { "ve.sallenKey2ndOrderBPF", "ve.sallenKey2ndOrderBPF(normFreq,Q)" },
    { "ve.sallenKey2ndOrderHPF", "ve.sallenKey2ndOrderHPF(normFreq,Q)" },
    { "ve.wah4", "ve.wah4(fr)" },
    { "ve.autowah", "ve.autowah(level)" },
    { "ve.crybaby", "ve.crybaby(wah)" },
    { "ve.vocoder", "ve.vocoder(nBands,att,rel,BWRatio,source,excitation)" },
    { "vl.version", "vl.version" },
    { "wa.lowpass2", "wa.lowpass2(f0,Q,dtype)" },
    { "wa.highpass2", "wa.highpass2(f0,Q,dtype)" },
    { "wa.bandpass2", "wa.bandpass2(f0,Q,dtype)" },
    { "wa.notch2", "wa.notch2(f0,Q,dtype)" },
    { "wa.allpass2", "wa.allpass2(f0,Q,dtype)" },
    { "wa.peaking2", "wa.peaking2(f0,gain,Q,dtype)" },
    { "wa.lowshelf2", "wa.lowshelf2(f0,gain,dtype)" },
    { "wa.highshelf2", "wa.highshelf2(f0,gain,dtype)" },
    { "wd.resistor_Vout", "wd.resistor_Vout(i,R)" },
    { "wd.resistor_Iout", "wd.resistor_Iout(i,R)" },
    { "wd.u_voltage", "wd.u_voltage(i,e)" },
    { "wd.u_current", "wd.u_current(i,j)" },
    { "wd.resVoltage", "wd.resVoltage(i,R,e)" },
    { "wd.resVoltage_Vout", "wd.resVoltage_Vout(i,R,e)" },
    { "wd.u_resVoltage", "wd.u_resVoltage(i,R,e)" },
    { "wd.resCurrent", "wd.resCurrent(i,R,j)" },
    { "wd.u_resCurrent", "wd.u_resCurrent(i,R,j)" },
    { "wd.u_switch", "wd.u_switch(i,lambda)" },
    { "wd.capacitor", "wd.capacitor(i,R)" },
    { "wd.capacitor_Vout", "wd.capacitor_Vout(i,R)" },
    { "wd.inductor", "wd.inductor(i,R)" },
    { "wd.inductor_Vout", "wd.inductor_Vout(i,R)" },
    { "wd.u_idealDiode", "wd.u_idealDiode(i)" },
    { "wd.u_chua", "wd.u_chua(i,G1,G2,V0)" },
    { "wd.lambert", "wd.lambert(n,itr)" },
    { "wd.u_diodePair", "wd.u_diodePair(i,Is,Vt)" },
    { "wd.u_diodeSingle", "wd.u_diodeSingle(i,Is,Vt)" },
    { "wd.u_diodeAntiparallel", "wd.u_diodeAntiparallel(i,Is,Vt,N,M)" },
    { "wd.u_parallel2Port", "wd.u_parallel2Port(i)" },
    { "wd.parallel2Port", "wd.parallel2Port(i)" },
    { "wd.u_series2Port", "wd.u_series2Port(i)" },
    { "wd.series2Port", "wd.series2Port(i)" },
    { "wd.parallelCurrent", "wd.parallelCurrent(i,j)" },
    { "wd.seriesVoltage", "wd.seriesVoltage(i,vin)" },
    { "wd.u_transformer", "wd.u_transformer(i,tr)" },
    { "wd.transformer", "wd.transformer(i,tr)" },
    { "wd.u_transformerActive", "wd.u_transformerActive(i,gamma1,gamma2)" },
    { "wd.transformerActive", "wd.transformerActive(i,gamma1,gamma2)" },
    { "wd.parallel", "wd.parallel(A,B)" },
    { "wd.series", "wd.series(A,B)" },
    { "wd.u_sixportPassive", "wd.u_sixportPassive(i)" },
    { "wd.genericNode", "wd.genericNode(i,scatter,upRes)" },
    { "wd.genericNode_Vout", "wd.genericNode_Vout(i,scatter,upRes)" },
    { "wd.genericNode_Iout", "wd.genericNode_Iout(i,scatter,upRes)" },
    { "wd.u_genericNode", "wd.u_genericNode(i,scatter)" },
    { "wd.builddown", "wd.builddown(A)" },
    { "wd.buildup", "wd.buildup(A)" },
    { "wd.getres", "wd.getres(A)" },
    { "wd.parres", "wd.parres(A)" },
    { "wd.buildout", "wd.buildout(A)" },
};

// The usage lines of one table build, looked up by name; a name seen again
// takes its next line.
class CodeLookup
{
public:
    // Indexes the whole usage table by name, so a build makes one pass here and then one hash
    // lookup per entry, instead of scanning the table for each entry. Every cursor starts at zero.
    CodeLookup()
    {
        // The key becomes a std::string, so rows are matched by their characters and not by
        // pointer. operator[] creates the record when a name is first seen and returns the same
        // record afterwards, which keeps rows of equal name in table order. Since push_back
        // follows at once, no list in the map is ever empty, and the subtraction in next() depends
        // on that.
        for (const auto& c : codes)
            byName[c.name].push_back (c.code);
    }

    // Not const, because each call moves the cursor of the name. For a name with two rows, the
    // first call returns row 0 and the second returns row 1; one call more asserts in a debug
    // build and yields row 1 again. Callers must therefore ask once per entry, in the order in
    // which the entries are listed.
    juce::String next (const juce::String& name)
    {
        // toStdString gives UTF-8 bytes, which equal the table's keys as long as both are ASCII.
        // find is needed here rather than operator[], which would insert an empty list for an
        // unknown name and so break the rule that each list holds at least one line.
        const auto found = byName.find (name.toStdString());
        // Catches, in a debug build, a name in the library table that has no row in the usage
        // table. jassert does nothing in a release build, so the test below is still needed.
        jassert (found != byName.end());

        // Without this test the code below would dereference the end iterator. The empty result is
        // then handled like an empty usage line, so the entry is still made and its token inserts
        // the name.
        if (found == byName.end())
            return {};

        // Binds to both members of the record in the order of their declaration. The reference is
        // essential: on a copy, the increment below would be lost and a repeated name would get
        // its first line every time. The binding also needs exactly two members, so adding one to
        // Lines means naming it here too.
        auto& [lines, used] = found->second;
        // Fails when a name occurs more often in the library table than it has rows here, for
        // instance when a function is listed twice but has a single usage line.
        jassert (used < lines.size());
        // The post-increment yields the old cursor and moves it even beyond the end; std::min then
        // holds the index at the last line. With two lines, the calls read index 0, then 1, and a
        // third would read min(2, 1) = 1. The subtraction cannot wrap around, because the list has
        // at least one line.
        return lines[std::min (used++, lines.size() - 1)];
    }

private:
    // The usage lines of one name together with a cursor to the next one to hand out. The members
    // must stay public, as the structured binding in next() unpacks them directly.
    struct Lines
    {
        // Borrowed pointers to the literals of the static table, in row order. There is nothing to
        // free, and they stay valid for the whole run of the program.
        std::vector<const char*> lines;
        // Index of the line the following call takes, which is also the number of calls made so
        // far for this name. It may grow beyond the number of lines; the clamping is done where it
        // is read.
        size_t used = 0;

        // Appends without touching the cursor. It takes the pointer as it is and copies no text,
        // so the argument must outlive the lookup, as a string literal does.
        void push_back (const char* c) { lines.push_back (c); }
    };

    // The iteration order of this map is unspecified, which does no harm: names are only ever
    // looked up in it, and the order of the entries comes from the library table.
    std::unordered_map<std::string, Lines> byName;
};

// Builds the reference link of one entry. The anchor is the name without its dots and in lower
// case, so the page "basics" with the name "ba.lin2LogGain" ends in "/libs/basics/#balin2loggain".
// Other characters are kept, underscores included: "os.lf_saw" becomes "oslf_saw". The page is not
// altered.
juce::String linkOf (const juce::String& page, const juce::String& anchorName)
{
    // The base is turned into a juce::String first, since two char pointers cannot be added; from
    // there each + is a string concatenation. removeCharacters takes a set of characters, here
    // just the dot, and drops every occurrence.
    return juce::String (FaustLibraryTokenProvider::documentationBase) + "/libs/" + page + "/#"
           + anchorName.removeCharacters (".").toLowerCase();
}
} // namespace

// Joins the two tables into entries of name, usage line and link, in the order of the library
// table, with the modal model directly after the last "pm" name. For the prefix "ba" and the name
// "tau2pole" the entry holds "ba.tau2pole", "ba.tau2pole(tau)" and a link that ends in
// "/libs/basics/#batau2pole". Every call does the full work again and returns a fresh array.
juce::Array<FaustLibraryTokenProvider::LibraryEntry> FaustLibraryTokenProvider::createLibraryEntries()
{
    juce::Array<LibraryEntry> entries;
    // Has to be local to the call, because its cursors move as names are asked for. If it outlived
    // the call, a second build would find the cursor of "fd.stairsInterp2DOut" at 2 and give both
    // entries of that name the last usage line.
    CodeLookup codeLookup;

    // The one place that fills the three fields, in the order name, usage line, link. It captures
    // by reference, so it writes to the array above and advances the cursors of the lookup; call
    // it exactly once per entry. The anchor name is an argument of its own because an entry may
    // point to the place of another one on the page.
    auto add = [&] (const juce::String& name, const juce::String& page, const juce::String& anchorName)
    { entries.add ({ name, codeLookup.next (name), linkOf (page, anchorName) }); };

    // The table order decides the order of the entries, and within a library the names are taken
    // from left to right. For the name that occurs twice, this order settles which usage line each
    // of its entries receives.
    for (const auto& library : libraries)
    {
        // Splits at each space and keeps empty pieces. The string of "pl", for example, gives the
        // three names SR, BS and tablesize.
        const auto names = juce::StringArray::fromTokens (library.names, " ", {});
        // From here on the dot belongs to the prefix, so the comparison after the inner loop has
        // to be with "pm." and would never hold for "pm".
        const auto prefix = juce::String (library.prefix) + ".";

        // Duplicates are kept on purpose of the data: in "fd" the name stairsInterp2DOut comes up
        // twice, and its two entries share name and link but differ in their usage line.
        for (const auto& n : names)
        {
            // The full name serves as the name of the entry, as the key into the usage table and,
            // unless it is replaced below, as the source of the anchor. Changing how it is
            // composed would therefore break the lookup and the links together.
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
    // The description is Markdown: the backticks set the usage line as code, the two spaces before
    // the line break force a new line, and the name in square brackets becomes the text of the
    // link that follows in parentheses.
    description << "`" << entry.code << "`  \nReference: [" << entry.name << "](" << entry.link << ")";
    // The lowest of the priorities given in this file: 5 here, 50 for the interface primitives, 60
    // for the iterations and 1000 for the operators. The values matter relative to each other, so
    // compare all of them before changing one.
    priority = 5;
    // juce::Colour reads the number as alpha, red, green and blue, one byte each. The leading 0xFF
    // makes the colour opaque; with 0x772299 alone the alpha byte would be zero and the colour
    // fully transparent.
    colour = juce::Colour (0xFF772299);
}

// Tests the token against the input while taking the text before it into account. Without a
// previous token the full name is compared. With one, the name has to begin with it, and just the
// rest is compared with the input. For "ba.tau2pole" with the previous token "ba." and the input
// "ta", the comparison is "ta" against "tau2pole", whereas "os.osc" is turned down at once. The
// unnamed int has no influence on the result.
bool FaustLibraryTokenProvider::LibraryToken::isMatch (const juce::String& input, const juce::String& previousToken,
                                                       int) const
{
    // There is no context to strip, so the input may cover the prefix as well as the name, and the
    // comparison runs over all of "ba.tau2pole".
    if (previousToken.isEmpty())
        return matchesText (input, text);

    // startsWith is case-sensitive, so "BA." does not select the "ba" names. A previous token with
    // which no library name begins rules out all library tokens, even where the input alone would
    // have matched one of them.
    if (! text.startsWith (previousToken))
        return false;

    // The check above makes this cut exact: the first previousToken.length() characters are known
    // to equal the previous token, so what remains is the part that the input can still match.
    // With "ba." the cut removes three characters. When the previous token is the complete name,
    // nothing is left to compare.
    return matchesText (input, text.substring (previousToken.length()));
}

namespace
{
// Chooses how much of a usage line to insert, leaving the prefix off when the input already has
// one. For the line "ba.take(e,l)", the input "ta" gives the whole line and the input "ba.ta"
// gives "take(e,l)". Both the library tokens and the operator tokens go through here, so a change
// affects the two of them.
juce::String afterLastDot (const juce::String& code, const juce::String& input)
{
    // Only the presence of a dot counts. What stands before it is not compared with the prefix of
    // the line, as that is the task of the matching and not of this function.
    if (! input.containsChar ('.'))
        return code;

    // Cutting at the last dot and not the first also deals with a doubled prefix: "aa.aa.hardclip"
    // gives "hardclip". The first false leaves the dot itself out of the result, the second makes
    // the search case-sensitive. A line without a dot, such as "r1(i) = resistor(i, R);", is
    // returned whole.
    return code.containsChar ('.') ? code.fromLastOccurrenceOf (".", false, false) : code;
}
} // namespace

// Works from the usage line and not from the name, so accepting "ba.take" brings in its parameter
// names as well. Where the reference has no usage line, the constructor has put the name into the
// member, so "aa.Rsqrt" still inserts its name, or "Rsqrt" when the input has a dot.
juce::String FaustLibraryTokenProvider::LibraryToken::getTextToInsert (const juce::String& input) const
{
    return afterLastDot (code, input);
}

// Completion of one operator. The text of the token is the operator itself, while the second
// argument is the pattern to insert, with A and B as placeholders for the operands.
// getParameterRanges later finds these by letter, so a pattern must not contain another capital A
// or B ahead of its placeholders.
FaustLibraryTokenProvider::OperatorToken::OperatorToken (const juce::String& op, const juce::String& c,
                                                         const juce::String& help)
    : Token (op),
      code (c)
{
    // The leading "> " sets the pattern as a Markdown quotation, with the backticks marking it as
    // code. The help text goes on a new line, forced by the two spaces before the line break, and
    // may contain Markdown of its own.
    description << "> `" << code << "`  \n" << help;
    // The highest priority of the tokens made in this file; the next one down is 60, for the
    // iterations. A library token, at 5, is far below.
    priority = 1000;
    colour = juce::Colour (0xFF44AA99);
}

// Gives the position of each placeholder in the inserted text, A before B. The end of a range is
// exclusive: "(A : B)" yields 1 to 2 and 5 to 6, "(A <: B)" yields 1 to 2 and 6 to 7, and "@(A)"
// yields just 1 to 2. The input can be ignored as long as no pattern has a dot, because
// getTextToInsert then returns the pattern unchanged and offsets into the one are offsets into the
// other.
juce::Array<juce::Range<int>> FaustLibraryTokenProvider::OperatorToken::getParameterRanges (const juce::String&) const
{
    juce::Array<juce::Range<int>> ranges;

    // The order of the letters sets the order of the ranges. indexOfChar returns the first
    // occurrence, or -1 where the letter is absent; the test for at >= 0 drops that case, so
    // "@(A)" gets one range and not an invalid second one. The cast matches the wide character
    // type that indexOfChar takes.
    for (auto letter : { 'A', 'B' })
        if (const auto at = code.indexOfChar ((juce::juce_wchar) letter); at >= 0)
            ranges.add ({ at, at + 1 });

    return ranges;
}

// The patterns that collectTokens passes in have no dot, so the full pattern comes back whatever
// the input is. A pattern with a dot would be shortened for an input that has one, and the ranges
// computed above would then no longer fit the inserted text.
juce::String FaustLibraryTokenProvider::OperatorToken::getTextToInsert (const juce::String& input) const
{
    return afterLastDot (code, input);
}

// Completion that inserts a call with named arguments. The template parameter selects the kind:
// nonzero puts the first argument in double quotes, as a Faust interface element needs for its
// label, and zero leaves all arguments bare, as an iteration needs for its iterator variable. The
// same parameter picks priority and colour, so the two kinds differ in nothing else.
template <int QuoteFirst>
FaustLibraryTokenProvider::UISnippet<QuoteFirst>::UISnippet (const juce::String& name, const juce::String& help,
                                                             const juce::StringArray& args)
    : Token (name),
      arguments (args)
{
    // Uses the method that also yields the inserted text, so the description and the insertion
    // cannot drift apart. This relies on the name and the arguments being set already, which the
    // initialiser list ensures, and on the method ignoring its input. During construction, the
    // call reaches the version of this class and not that of a class derived from it.
    description << "> `" << getTextToInsert ({}) << "`  \n" << help;
    // Quoted interface primitives get 50 and iterations 60, so the iterations stand above them and
    // both stand between the library tokens and the operators.
    priority = QuoteFirst != 0 ? 50 : 60;
    // The choice follows the same test as the priority. Both values begin with 0xFF and are
    // therefore opaque.
    colour = juce::Colour (QuoteFirst != 0 ? 0xFF8833AA : 0xFF1499CC);
}

// Writes the call out as text. With the quoted kind, "button" and its single argument give
// button("label"); with the bare kind, "par" gives par(iterator, numIterations, expression). The
// input has no influence, so the result is the same whatever has been typed, and the constructor
// can call this with an empty one. With no arguments, the result would be the name followed by an
// empty pair of parentheses.
template <int QuoteFirst>
juce::String FaustLibraryTokenProvider::UISnippet<QuoteFirst>::getTextToInsert (const juce::String&) const
{
    // Has to be a copy: the method is const, and the quotes are written into the first element
    // below. The stored arguments stay bare, and each call starts again from the same list.
    auto args = arguments;

    // The test for an empty list protects the access to element 0 below. QuoteFirst is a constant
    // within each instantiation, so for UISnippet<0> the block never runs and the arguments are
    // joined as they are.
    if (QuoteFirst != 0 && ! args.isEmpty())
    {
        // Must be a reference, so that the edits below change the element inside the list. Edits
        // to a copied string would not reach the join at the end.
        auto& first = args.getReference (0);

        // Adds a quote only where there is none, so an argument that is passed in with its quotes
        // is not quoted twice. The word label becomes "label with an opening quote here and gets
        // the closing one below.
        if (! first.startsWithChar ('"'))
            first = "\"" + first;

        // The length test is for a string that consists of one quote character, which both starts
        // and ends with a quote. An empty argument has become such a string above: its length is
        // 1, so the closing quote is still added and the result is a balanced pair. Without the
        // test, a single quote would be left in the inserted call.
        if (first.length() < 2 || ! first.endsWithChar ('"'))
            first << "\"";
    }

    // The separator contains a space after the comma, so the arguments come out as
    // hslider("label", init, min, max, step).
    return text + "(" + args.joinIntoString (", ") + ")";
}

// The member definitions of this template are in a source file, where other translation units
// cannot instantiate them. These two lines generate the code for both kinds. They have to come
// after the definitions, because an explicit instantiation covers only the members that are
// defined by then. If another value of QuoteFirst is to be used elsewhere, it needs its own line
// here.
template struct FaustLibraryTokenProvider::UISnippet<0>;
template struct FaustLibraryTokenProvider::UISnippet<1>;

//==============================================================================
void FaustLibraryTokenProvider::collectTokens (TokenCollection::List& tokens)
{
    {
        // The array lives to the end of this block and is gone before the other tokens are made,
        // so a token must not keep a reference to its entry or to a string inside it.
        const auto entries = createLibraryEntries();

        // The library tokens enter the list first and in table order, followed by the operators,
        // the interface primitives and the iterations. Nothing here filters duplicates: the two
        // "fd.stairsInterp2DOut" entries become two tokens with the same text and different
        // insertions.
        for (const auto& e : entries)
            tokens.add (new LibraryToken (e));
    }

    // One row of the operator table below. The fields have the order of the OperatorToken
    // constructor's parameters, but they share one type, so the compiler would not notice if two
    // of them were swapped in a row.
    struct Operator
    {
        // The operator exactly as it is written in Faust, which becomes the text of the token.
        const char* op;
        // Pattern to insert. The binary operators are enclosed in parentheses, so the inserted
        // expression stays one unit whatever operators stand next to it in the source. The delay
        // operator is written in front of its operand instead and has the placeholder A alone.
        const char* code;
        // Markdown that is appended below the pattern. Two spaces before a line break force a new
        // line, and "> " at the start of a line begins a quotation.
        const char* help;
    };

    // Each row spells out its type, so that the braces form an initializer list whose element type
    // can be deduced; that list lives until the loop has ended. A further operator needs just
    // another row, provided its pattern has no dot and has its placeholders as the first A and the
    // first B.
    for (const auto& o : {
             Operator { ",", "(A, B)", "The parallel composition (e.g., (A,B)) is places the two block-diagrams one on top of the other, without connections. The inputs of the resulting block-diagram are the inputs of A and B. The outputs of the resulting block-diagram are the outputs of A and B." },
             Operator { ":", "(A : B)", "The sequential composition (e.g., A:B) expects:  \n`outputs(A)=inputs(B)`  \nIt connects each output of A to the corresponding input of B. Sequential composition is an associative operation: `(A:(B:C))` and `((A:B):C)` are equivalents." },
             Operator { "<:", "(A <: B)", "The split composition operator is used to distribute the outputs of A to the inputs of B. For the operation to be valid, the number of inputs of B must be a multiple of the number of outputs of A:  \n> `outputs(A).k = inputs(B)`" },
             Operator { ":>", "(A :> B)", "The merge composition is the opposite of the split composition. The number of outputs of **A** must be a multiple of the number of inputs of **B**:  \n> `outputs(A)=k.inputs(B)`" },
             Operator { "~", "(A ~ B)", "The recursive composition is used to create cycles in the block-diagram in order to express recursive computations. Each input of **B** is connected to the corresponding output of **A** via an implicit 1-sample delay:  \n> `A[i]->Z-1[i]B`  \nand each output of **B** is connected to the corresponding input of **A**:  \n> `B[i]->[i]A`  \nThe inputs of the resulting block diagram are the remaining unconnected inputs of **A**. The outputs are all the outputs of **A**." },
             Operator { "@", "@(A)", "**@** is used to express a delay with an arbitrary number of samples. A delay expressed with **@** doesn't have to be fixed but it must be bounded and cannot be negative." },
         })
        tokens.add (new OperatorToken (o.op, o.code, o.help));

    // These names become the placeholders of the inserted call. Faust takes the initial value,
    // minimum, maximum and step in this order, so the order must not change. The label has to
    // remain element 0, since that is the element UISnippet<1> puts in quotes.
    const juce::StringArray slider { "label", "init", "min", "max", "step" };
    // Buttons and checkboxes take a label and nothing else, so the list has one element and the
    // inserted text has no comma.
    const juce::StringArray label { "label" };
    // The x stands for the expression that goes into the group. As the second element it stays
    // unquoted, so the text is hgroup("label", x).
    const juce::StringArray group { "label", "x" };
    // A bargraph displays a signal instead of producing one, so it has a range but neither an
    // initial value nor a step: vbargraph("label", min, max).
    const juce::StringArray bargraph { "label", "min", "max" };

    // One row of the table of interface primitives. It refers to an argument list instead of
    // holding one, since several primitives share a list: hslider, vslider and nentry all use the
    // one for sliders.
    struct Primitive
    {
        // The Faust name of the primitive. It becomes the text of the token, and the inserted call
        // is built by putting the parentheses after it.
        const char* name;
        // Not owned. The loop dereferences it without a check, so each row must point to a list.
        // The lists are locals declared before the loop and therefore outlive the rows.
        const juce::StringArray* arguments;
        // Markdown shown below the sample call. It does not affect what is inserted.
        const char* help;
    };

    // The rows share UISnippet<1>, because each of these primitives takes a label string as its
    // first argument. A function whose first argument is not a string must not be added here, as
    // that argument would be inserted in quotes; it belongs with UISnippet<0>.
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

    // One list serves the four iterations, giving for example sum(iterator, numIterations,
    // expression). The iterator is a variable name that the expression can refer to, so it must
    // stay unquoted, which is why the bare kind of snippet is used below.
    const juce::StringArray iteration { "iterator", "numIterations", "expression" };

    // A pair is enough for a row here, with the name first and the help text second, because the
    // argument list is the same for each. The pair type is written out in every row so that the
    // element type of the list can be deduced.
    for (const auto& i : {
             std::pair<const char*, const char*> { "par", "The **par** iteration can be used to duplicate an expression in parallel:  \n`A1, A2, ... An`" },
             std::pair<const char*, const char*> { "seq", "The **seq** iteration can be used to duplicate an expression in series:  \n`A1 : A2 : ... An`" },
             std::pair<const char*, const char*> { "sum", "The **sum** iteration can be used to duplicate an expression as a sum:  \n`A1 + A2 + ... An`" },
             std::pair<const char*, const char*> { "prod", "The **prod** iteration can be used to duplicate an expression as a product:  \n`A1 * A2 * ... An`" },
         })
        tokens.add (new UISnippet<0> (i.first, i.second, iteration));
}

} // namespace mcl
