// The script of the watch table's tests: nested objects and arrays, a value
// that changes, and an object chain twelve levels deep.
var counter = 1;
var config = { "size": 3, "inner": { "x": 4, "list": [1, 2, 3] } };
var notes = [60, 62, 64];
var label = "a label whose text is rather longer than its column";
var deep = { "a": { "a": { "a": { "a": { "a": { "a": { "a": { "a": { "a": { "a": { "a": { "a": 12 } } } } } } } } } } } };
