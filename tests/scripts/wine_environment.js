// Writes the values of the environment variables named after the file, one a line, to that
// file in UTF-16, from a Windows program under wine: the console would turn every letter outside
// its code page (Hangul in a user's folder) into "?".
var shell = new ActiveXObject("WScript.Shell");
var files = new ActiveXObject("Scripting.FileSystemObject");
var out = files.OpenTextFile(WScript.Arguments(0), 2, true, -1);
for (var i = 1; i < WScript.Arguments.length; i++)
  out.WriteLine(shell.ExpandEnvironmentStrings("%" + WScript.Arguments(i) + "%"));
out.Close();
