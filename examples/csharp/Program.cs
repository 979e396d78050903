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
        int status = 0;
        for (int i = 1; i < arguments.Length; ++i)
        {
            try
            {
                Console.WriteLine(arguments[i] + ": " + ModelInfo.GetInt(arguments[i], arguments[0]));
            }
            catch (ModelinfoException failure)
            {
                // Status.Missing, JsonId 302: the setting is not there.
                Console.WriteLine(arguments[i] + ": " + failure.Text);
                status = 1;
            }
        }
        return status;
    }
}
