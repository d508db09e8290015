Content.makeFrontInterface(1024, 768);

include("utilities.js");
include("Paths.js");
include("LAF.js");
include("SettingsManagement.js");

Synth.deferCallbacks(true);

const var pnlMain = Content.getComponent("pnlMain");
const var pnlSettings = Content.getComponent("pnlSettings");
const var btnSettings = Content.getComponent("btnSettings");
const var lblStatus = Content.getComponent("lblStatus");
const var knbVolume = Content.getComponent("knbVolume");
const var knbReverb = Content.getComponent("knbReverb");
const var knbAttack = Content.getComponent("knbAttack");
const var knbRelease = Content.getComponent("knbRelease");
const var cmbArticulation = Content.getComponent("cmbArticulation");

const var Sampler1 = Synth.getSampler("Sampler1");
const var SimpleGain1 = Synth.getEffect("Simple Gain1");
const var SimpleReverb1 = Synth.getEffect("Simple Reverb1");
const var AHDSR1 = Synth.getModulator("AHDSR Envelope1");

pnlMain.set("visible", true);
pnlSettings.set("visible", false);

inline function onbtnSettingsControl(component, value)
{
	pnlSettings.set("visible", value);
	pnlMain.set("visible", !value);
	lblStatus.set("text", value ? "Settings" : "");
}

btnSettings.setControlCallback(onbtnSettingsControl);

inline function onknbVolumeControl(component, value)
{
	SimpleGain1.setAttribute(SimpleGain1.Gain, Engine.getDecibelsForGainFactor(value));
}

knbVolume.setControlCallback(onknbVolumeControl);

inline function onknbReverbControl(component, value)
{
	SimpleReverb1.setAttribute(SimpleReverb1.WetLevel, value);
	SimpleReverb1.setBypassed(value < 0.01);
}

knbReverb.setControlCallback(onknbReverbControl);

inline function onknbAttackControl(component, value)
{
	AHDSR1.setAttribute(AHDSR1.Attack, value);
}

knbAttack.setControlCallback(onknbAttackControl);

inline function onknbReleaseControl(component, value)
{
	AHDSR1.setAttribute(AHDSR1.Release, value);
}

knbRelease.setControlCallback(onknbReleaseControl);

const var articulations = ["Sustain", "Staccato", "Tremolo", "Pizzicato", "Harmonics"];
cmbArticulation.set("items", articulations.join("\n"));

inline function oncmbArticulationControl(component, value)
{
	local index = value - 1;

	if (index < 0 || index >= articulations.length)
		return;

	Sampler1.loadSampleMap(articulations[index]);
	lblStatus.set("text", "Loading " + articulations[index] + "...");
}

cmbArticulation.setControlCallback(oncmbArticulationControl);

const var keyColours = [];

for (i = 0; i < 128; i++)
{
	keyColours[i] = (i >= 24 && i < 96) ? Colours.withAlpha(Colours.white, 0.0) : Colours.withAlpha(Colours.black, 0.3);
	Engine.setKeyColour(i, keyColours[i]);
}

function onNoteOn()
{
	local n = Message.getNoteNumber();
	local v = Message.getVelocity();

	if (n < 24 || n >= 96)
		Message.ignoreEvent(true);
}

function onNoteOff()
{

}

function onController()
{
	if (Message.getControllerNumber() == 64)
		Console.print("Sustain: " + Message.getControllerValue());
}

function onTimer()
{

}

function onControl(number, value)
{

}
