#pragma once

// The names of a dialog description's properties: one identifier per name,
// made once and shared by every user (mpid::Type, mpid::Children, ...).
// createPropertyIdObject (Factory.h) lists them for scripts.
//
// Threads: any (constant after start-up).

#include <juce_core/juce_core.h>

namespace vantor::multipage::mpid
{

inline const juce::Identifier ActionType { "ActionType" };
inline const juce::Identifier Args { "Args" };
inline const juce::Identifier Assets { "Assets" };
inline const juce::Identifier Autofocus { "Autofocus" };
inline const juce::Identifier BinaryName { "BinaryName" };
inline const juce::Identifier ButtonType { "ButtonType" };
inline const juce::Identifier CallOnTyping { "CallOnTyping" };
inline const juce::Identifier CheckSubmit { "CheckSubmit" };
inline const juce::Identifier Children { "Children" };
inline const juce::Identifier Class { "Class" };
inline const juce::Identifier Cleanup { "Cleanup" };
inline const juce::Identifier CloseMessage { "CloseMessage" };
inline const juce::Identifier Code { "Code" };
inline const juce::Identifier Columns { "Columns" };
inline const juce::Identifier Company { "Company" };
inline const juce::Identifier ConfirmClose { "ConfirmClose" };
inline const juce::Identifier ContentType { "ContentType" };
inline const juce::Identifier Custom { "Custom" };
inline const juce::Identifier Data { "Data" };
inline const juce::Identifier DecodeFlac { "DecodeFlac" };
inline const juce::Identifier Directory { "Directory" };
inline const juce::Identifier EmptyText { "EmptyText" };
inline const juce::Identifier Enabled { "Enabled" };
inline const juce::Identifier EventTrigger { "EventTrigger" };
inline const juce::Identifier ExtraHeaders { "ExtraHeaders" };
inline const juce::Identifier FailIndex { "FailIndex" };
inline const juce::Identifier Filename { "Filename" };
inline const juce::Identifier FilterFunction { "FilterFunction" };
inline const juce::Identifier Foldable { "Foldable" };
inline const juce::Identifier Folded { "Folded" };
inline const juce::Identifier Function { "Function" };
inline const juce::Identifier GlobalState { "GlobalState" };
inline const juce::Identifier Header { "Header" };
inline const juce::Identifier Height { "Height" };
inline const juce::Identifier Help { "Help" };
inline const juce::Identifier ID { "ID" };
inline const juce::Identifier Icon { "Icon" };
inline const juce::Identifier Image { "Image" };
inline const juce::Identifier InitValue { "InitValue" };
inline const juce::Identifier Inverted { "Inverted" };
inline const juce::Identifier Items { "Items" };
inline const juce::Identifier LayoutData { "LayoutData" };
inline const juce::Identifier Multiline { "Multiline" };
inline const juce::Identifier NoLabel { "NoLabel" };
inline const juce::Identifier NumTodo { "NumTodo" };
inline const juce::Identifier OperatingSystem { "OperatingSystem" };
inline const juce::Identifier Overwrite { "Overwrite" };
inline const juce::Identifier Parameters { "Parameters" };
inline const juce::Identifier ParseArray { "ParseArray" };
inline const juce::Identifier ParseJSON { "ParseJSON" };
inline const juce::Identifier Product { "Product" };
inline const juce::Identifier ProjectName { "ProjectName" };
inline const juce::Identifier Properties { "Properties" };
inline const juce::Identifier RelativePath { "RelativePath" };
inline const juce::Identifier Required { "Required" };
inline const juce::Identifier SaveFile { "SaveFile" };
inline const juce::Identifier SelectOnClick { "SelectOnClick" };
inline const juce::Identifier SimulateFileAction { "SimulateFileAction" };
inline const juce::Identifier SkipFirstFolder { "SkipFirstFolder" };
inline const juce::Identifier SkipIfNoSource { "SkipIfNoSource" };
inline const juce::Identifier SkipIfTrue { "SkipIfTrue" };
inline const juce::Identifier Source { "Source" };
inline const juce::Identifier SpecialLocation { "SpecialLocation" };
inline const juce::Identifier Style { "Style" };
inline const juce::Identifier StyleData { "StyleData" };
inline const juce::Identifier StyleSheet { "StyleSheet" };
inline const juce::Identifier Subtitle { "Subtitle" };
inline const juce::Identifier SupportFullDynamics { "SupportFullDynamics" };
inline const juce::Identifier Syntax { "Syntax" };
inline const juce::Identifier Target { "Target" };
inline const juce::Identifier Text { "Text" };
inline const juce::Identifier Tooltip { "Tooltip" };
inline const juce::Identifier Trigger { "Trigger" };
inline const juce::Identifier Type { "Type" };
inline const juce::Identifier UseChildState { "UseChildState" };
inline const juce::Identifier UseGlobalAppData { "UseGlobalAppData" };
inline const juce::Identifier UseInitValue { "UseInitValue" };
inline const juce::Identifier UseLabel { "UseLabel" };
inline const juce::Identifier UsePost { "UsePost" };
inline const juce::Identifier UseProject { "UseProject" };
inline const juce::Identifier UseTotalProgress { "UseTotalProgress" };
inline const juce::Identifier UseViewport { "UseViewport" };
inline const juce::Identifier Value { "Value" };
inline const juce::Identifier ValueMode { "ValueMode" };
inline const juce::Identifier Version { "Version" };
inline const juce::Identifier Visibility { "Visibility" };
inline const juce::Identifier WaitTime { "WaitTime" };
inline const juce::Identifier Width { "Width" };
inline const juce::Identifier Wildcard { "Wildcard" };

} // namespace vantor::multipage::mpid
