// Identifies this computer and prints the settings a configuration file holds
// for it, through the C# binding (share/modelinfo/dotnet, compiled into
// Modelinfo.dll beside its Modelinfo.dll.config):
//   mcs -target:library -out:Modelinfo.dll <tree>/share/modelinfo/dotnet/*.cs
//   cp <tree>/share/modelinfo/dotnet/Modelinfo.dll.config .
//   mcs -r:Modelinfo.dll -out:Program.exe Program.cs
//   mono Program.exe CONFIG.json KEY...
// Exits 1 when a setting is missing or cannot be read.
using System;
using Modelinfo;

internal static class Program
{
    private static int Main(string[] arguments)
    {
        if (arguments.Length < 2)
        {
            Console.Error.WriteLine("usage: Program.exe CONFIG.json KEY...");
            return 2;
        }
        Console.WriteLine("modelinfo " + ModelInfo.LibraryVersion());
        Identity identity = ModelInfo.Identify();
        Console.WriteLine("system configuration: " + identity.Name);
        Console.WriteLine("serial number: " + identity.Serial);
        // All the settings in one call: one read of the file, one identification.
        string[] keys = new string[arguments.Length - 1];
        Array.Copy(arguments, 1, keys, 0, keys.Length);
        Setting[] settings;
        try
        {
            settings = ModelInfo.GetInts(keys, arguments[0]);
        }
        catch (ModelinfoException failure)
        {
            // The whole file: it cannot be read, or is no JSON.
            Console.WriteLine(arguments[0] + ": " + failure.Text);
            return 1;
        }
        int status = 0;
        foreach (Setting setting in settings)
        {
            if (setting.Error == null)
            {
                Console.WriteLine(setting.Key + ": " + setting.Value);
                continue;
            }
            // Status.Missing, JsonId 302: the setting is not there.
            Console.WriteLine(setting.Key + ": " + (setting.Error.Text.Length > 0 ? setting.Error.Text
                                                                                 : setting.Error.Status.ToString()));
            status = 1;
        }
        return status;
    }
}
